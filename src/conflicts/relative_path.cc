#include "conflicts/relative_path.h"

namespace kestravon {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_contained_relative_path(std::string_view path) {
  // The system would cut the path at a NUL byte and name another file.
  if (path.find('\0') != std::string_view::npos) return false;
  if (!path.empty() && is_separator(path.front())) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return false;
    // "C:" and "C:name" are drive-relative on the system the program ships for.
    if (part.size() >= 2 && is_ascii_letter(part[0]) && part[1] == ':') return false;
    start = end + 1;
  }
  return true;
}

bool is_plain_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace kestravon
