/*
 * Decides which addresses are the application's own and which the opener may hand to the system.
 * matches_url_pattern is a plain '*' glob. opener_allows refuses any control character before
 * trying the patterns, and opener_refusal words the matching error text.
 */
#include "shell/url_rules.h"

#include <algorithm>

#include "shell/app_context.h"

namespace kestravon {

bool is_app_url(std::string_view uri) { return uri == kAppOrigin || uri.starts_with(kAppUrlPrefix); }

bool matches_url_pattern(std::string_view url, std::string_view pattern) {
  // Iterative glob with one backtrack point: linear in practice, no recursion.
  std::size_t u = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (u < url.size()) {
    // A '*' first matches nothing. It records where it stands and the url index where its run
    // began.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool holds_control_character(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char ch) {
    // The cast keeps bytes at 0x80 and above, such as UTF-8, from being read as negative and
    // counted as control characters.
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

bool opener_allows(std::span<const std::string_view> patterns, std::string_view url) {
  if (holds_control_character(url)) return false;
  return std::any_of(patterns.begin(), patterns.end(),
                     [url](std::string_view pattern) { return matches_url_pattern(url, pattern); });
}

std::string opener_refusal(std::string_view url) {
  // The address itself is left out: its control characters would reach the page's message.
  if (holds_control_character(url)) return "Not allowed to open an address that holds a control character";
  return "Not allowed to open " + std::string(url) + ": only mailto:, tel:, http:// and https:// addresses";
}

}  // namespace kestravon
