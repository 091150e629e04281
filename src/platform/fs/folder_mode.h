// The permission bits of folders.
#pragma once

#include <filesystem>
#include <system_error>

namespace kestravon::fs {

// Gives the folder to the permission bits (and set-id and sticky bits) of the
// folder from; links are followed on both sides. Failure: the system's error.
[[nodiscard]] std::error_code copy_folder_mode(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kestravon::fs
