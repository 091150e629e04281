/*
 * Detects owner edit markers in configuration text; the file form reads the whole file and treats
 * an unreadable file or one that is not valid UTF-8 as unmarked.
 */
#include "updater/user_markers.h"

#include <array>
#include <string>

#include "platform/fs/input_file.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace kestravon {

bool text_has_user_markers(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kMarkers = {"-- custom", "-- modified", "-- edited"};
  // Lower-casing first lets "-- Custom" and "-- EDITED" match too.
  const std::string lower = to_lower_full(text);
  for (std::string_view marker : kMarkers) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool has_user_markers(const std::filesystem::path& path) {
  const std::expected<std::string, std::string> bytes = fs::read_whole_file(path);
  if (!bytes || !is_valid_utf8(*bytes)) return false;
  return text_has_user_markers(*bytes);
}

}  // namespace kestravon
