// Writing a whole file for the merged-text writers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestravon {

// Writes text to path, creating the file or truncating it (links followed, no
// folder created). Failure: the system's error text.
[[nodiscard]] std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                                std::string_view text);

}  // namespace kestravon
