// Replacing a file's whole content so that readers see either the old or the
// new content, never a truncated mix: write a temporary file in the same
// folder, flush it to disk, rename it over the target.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestravon {

// Writes content to target, creating or replacing it. The folder must exist.
// On failure the target is unchanged and the temporary file is gone.
[[nodiscard]] std::expected<void, std::error_code> replace_file_contents(const std::filesystem::path& target,
                                                                         std::string_view content);

}  // namespace kestravon
