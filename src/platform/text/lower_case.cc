/*
 * Lower-cases UTF-8 text: ASCII-only input is copied with a byte-wise map, and anything else goes
 * through an ICU case map of the root locale. The comparison helpers first check whether the bytes
 * they need are ASCII, and if so compare in place without allocating; otherwise they lower the
 * whole text and compare the result.
 */
#include "platform/text/lower_case.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <memory>

namespace kestravon {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// lower must hold at least text.size() bytes, so callers check for equal sizes first; only text is
// folded, so lower must already be lower case.
bool ascii_equals_ignoring_case(std::string_view text, std::string_view lower) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

std::string lower_through_icu(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  // On any ICU failure, or for text too long for ICU's 32-bit lengths with room to grow, the text
  // comes back unchanged.
  if (U_FAILURE(status) || !map || text.size() > INT32_MAX / 4) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  // Lower-casing grows UTF-8 by at most a few bytes per character; retry once with the exact size.
  std::string out(text.size() + text.size() / 2 + 16, '\0');
  int32_t written =
      ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
  // On overflow, written is the length needed, so the second call fits exactly.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(written), '\0');
    written = ucasemap_utf8ToLower(map.get(), out.data(), written, text.data(), length, &status);
  }
  // This warning only means the output filled the buffer exactly, with no room for a trailing NUL.
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::string(text);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  std::string out;
  to_lower_full(text, out);
  return out;
}

void to_lower_full(std::string_view text, std::string& out) {
  if (!is_ascii(text)) {
    out = lower_through_icu(text);
    return;
  }
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool lower_case_ends_with(std::string_view text, std::string_view suffix) {
  // The last suffix.size() bytes, or the whole of text when it is shorter.
  const std::string_view tail = text.substr(text.size() - std::min(text.size(), suffix.size()));
  if (!is_ascii(tail)) return to_lower_full(text).ends_with(suffix);
  return tail.size() == suffix.size() && ascii_equals_ignoring_case(tail, suffix);
}

bool lower_case_equals(std::string_view text, std::string_view suffix) {
  if (!is_ascii(text)) return to_lower_full(text) == suffix;
  return text.size() == suffix.size() && ascii_equals_ignoring_case(text, suffix);
}

}  // namespace kestravon
