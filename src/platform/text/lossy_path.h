// Path text for answers and comparisons: a name that is not valid Unicode still
// becomes text, with each invalid sequence replaced by U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestravon {

// The path's native bytes as UTF-8 text, invalid sequences replaced by U+FFFD
// (one per maximal invalid subpart). Separators are kept as they are.
[[nodiscard]] std::string lossy_path_text(const std::filesystem::path& path);

// The same for raw name bytes (a directory entry's name, an archive name).
[[nodiscard]] std::string lossy_path_text(std::string_view bytes);

}  // namespace kestravon
