// The private work folder that an apply extracts its archive into. Each run
// makes its own, "kestravon_extract-" followed by the caller's name and a
// random part, directly in the user's cache folder, and holds its lock while
// it works. Nothing is shared between runs or users: no fixed name exists
// that another account could make first, and a killed run's folder, whose
// lock went with the process, is removed by this user's next run.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs/locked_folder.h"

namespace kestravon {

// The name every work folder begins with.
inline constexpr const char* kWorkFolderPrefix = "kestravon_extract-";

// One run's work folder, made fresh and locked; removed with everything in it
// when the value goes. No other local user can put files into it or swap it.
class WorkFolder {
 public:
  WorkFolder(WorkFolder&&) noexcept = default;
  WorkFolder& operator=(WorkFolder&&) = delete;
  // Clears what the extraction wrote, folder by folder side by side, then
  // the folder itself goes (still locked until its last entry is gone).
  ~WorkFolder();

  // The folder the archive is extracted into: empty when made, and holding
  // only what the extraction writes.
  [[nodiscard]] const std::filesystem::path& path() const { return files_; }

  // A second folder of the run beside path(), empty when made, for files
  // kept outside the archive's tree (extract_zip_chosen); removed with the
  // rest. Failure: the system's error.
  [[nodiscard]] std::expected<std::filesystem::path, std::error_code> make_loose_folder() const;

 private:
  friend std::expected<WorkFolder, std::string> make_work_folder(const std::string& prefix);
  WorkFolder(fs::LockedFolder folder, std::filesystem::path files)
      : folder_(std::move(folder)), files_(std::move(files)) {}

  fs::LockedFolder folder_;
  std::filesystem::path files_;  // "files" inside folder_
};

// Makes a work folder named after prefix (one plain name) in extract_temp_dir,
// creating that folder (mode 0700) when missing, after removing this user's
// work folders there that no running process holds. Failure messages:
//   "Unsafe extraction folder (not a private folder of this user): <folder>"
//     when others may rename or remove entries of the cache folder;
//   "Cannot create extraction folder: " and the system's error text.
[[nodiscard]] std::expected<WorkFolder, std::string> make_work_folder(const std::string& prefix);

// The folder that holds the work folders: $XDG_CACHE_HOME when it is a full
// path, else ".cache" in the account's home (account_home), else the system's
// temporary folder. Not created here.
[[nodiscard]] std::filesystem::path extract_temp_dir();

}  // namespace kestravon
