// Extracting an update archive into a folder, and the shared temporary extraction folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kestravon {

// Writes every member of the archive at zip_path under target, at its path less
// the archive's root (archive_root_folder) and leading category folders. Members
// whose path is not plain relative are skipped. Answers the relative path of each
// file written, in member order (repeats included). A member whose content fails
// leaves no damaged file at its path. Failure messages:
//   "Cannot open ZIP: …", "Invalid ZIP: …", "Cannot create target dir: …",
//   "Error reading entry: …", "Error extracting <path>: …", "Error writing <path>: …"
[[nodiscard]] std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                               const std::filesystem::path& target);

// "kestravon_extract" under the system's temporary folder, created if missing
// (a failure to create it is ignored). Never fails.
[[nodiscard]] std::filesystem::path extract_temp_dir();

}  // namespace kestravon
