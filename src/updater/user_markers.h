// The owner's edit markers in a configuration file.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestravon {

// True when text, lower-cased with full Unicode mappings, contains "-- custom",
// "-- modified" or "-- edited". The two dashes and the single space matter.
[[nodiscard]] bool text_has_user_markers(std::string_view text);

// text_has_user_markers of the whole file read as UTF-8; false when the file
// cannot be read or is not valid UTF-8.
[[nodiscard]] bool has_user_markers(const std::filesystem::path& path);

}  // namespace kestravon
