/*
 * Rewrites and checks relative paths by plain byte scans. Backslashes become slashes, and paths
 * with a root, a drive, a NUL byte or a ".." part are refused. is_plain_relative_path splits only
 * at "/", while is_clean_relative_path splits at both separators.
 */
#include "platform/fs/path_rules.h"

#include <algorithm>
#include <cstddef>

namespace kestravon {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" and "C:name" are absolute or drive-relative on the system the program ships for.
bool starts_with_drive(std::string_view part) { return part.size() >= 2 && is_ascii_letter(part[0]) && part[1] == ':'; }

// The system would cut the path at a NUL byte and name another file.
bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

void to_forward_slashes(std::string& text, std::size_t from) {
  // A from at or past the end leaves text as it is, so begin() + from never passes end().
  if (from >= text.size()) return;
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '\\', '/');
}

std::string normalize_member_name(std::string_view name) {
  std::string out(name);
  to_forward_slashes(out);
  return out;
}

// The answer points into name or into buffer, so the one it points into must outlive it.
std::string_view normalized_member_name(std::string_view name, std::string& buffer) {
  if (name.find('\\') == std::string_view::npos) return name;
  buffer.assign(name);
  to_forward_slashes(buffer);
  return buffer;
}

bool is_plain_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || has_nul(path)) return false;
  if (starts_with_drive(path)) return false;
  std::size_t start = 0;
  // The loop runs once more past the last "/", so the final part is checked too: "a/.." fails on
  // ".." and "a/" passes with an empty last part.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool is_clean_relative_path(std::string_view path) {
  if (path.empty() || has_nul(path)) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    // A leading, trailing or doubled separator shows up here as an empty part and fails. For
    // example, "a//b" and "a\b\" are refused while "a\b" passes.
    if (part.empty() || part == "." || part == ".." || starts_with_drive(part)) return false;
    start = end + 1;
  }
  return true;
}

bool is_plain_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The view is built with length 4 so that the NUL byte is one of the characters searched for; a
  // plain literal would end before it.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool has_parent_step(const std::filesystem::path& path) {
  for (const std::filesystem::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace kestravon
