// Extracting an update archive into a folder, and the shared temporary extraction folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestravon {

// Writes every member of the archive at zip_path under target, at its path less
// the archive's root (archive_root_folder) and leading category folders. Members
// whose path is not plain relative are skipped. Answers the relative path of each
// file written, in member order (repeats included). A member whose content fails
// leaves no damaged file at its path. Into an empty target the members are
// written on several threads, files created relative to their folder and never
// through a link; the answer, and what the target holds after a failure, are
// those of writing the members one by one. Failure messages:
//   "Cannot open ZIP: …", "Invalid ZIP: …", "Cannot create target dir: …",
//   "Error reading entry: …", "Error extracting <path>: …", "Error writing <path>: …"
[[nodiscard]] std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                               const std::filesystem::path& target);

// A file member that the extraction leaves out because its path is not plain
// relative (it would leave the target, or names no file there).
struct RefusedMember {
  std::string path;            // as the extraction forms it, or the whole name when that is empty
  std::size_t written_before;  // the number of written files that come before it in member order
};

struct Extraction {
  std::vector<std::string> written;    // what extract_zip answers
  std::vector<RefusedMember> refused;  // in member order
};

// extract_zip, answering the members it refused beside the files it wrote.
[[nodiscard]] std::expected<Extraction, std::string> extract_zip_listing(const std::string& zip_path,
                                                                         const std::filesystem::path& target);

// A private folder for one extraction: made fresh (mode 0700, a unique name
// beginning with prefix and "-") inside the per-user "kestravon_extract" under
// the system's temporary folder, and removed with everything in it when the
// value goes. No other local user can put files into it or swap it.
class WorkFolder {
 public:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes the per-user parent when missing (mode 0700) and checks it before
// use: a folder, not a link, owned by this user and writable by no one else.
// prefix must be one plain name. Failure messages:
//   "Unsafe extraction folder (not a private folder of this user): <parent>",
//   "Cannot create extraction folder: …"
[[nodiscard]] std::expected<WorkFolder, std::string> make_work_folder(const std::string& prefix);

// "kestravon_extract" under the system's temporary folder: the per-user
// parent of the work folders (not created here).
[[nodiscard]] std::filesystem::path extract_temp_dir();

}  // namespace kestravon
