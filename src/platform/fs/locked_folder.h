// Folders private to one run of the program that a later run can tell apart
// from a live run's: each holds a file "lock" that its run keeps locked
// (flock) while the folder is in use. A killed run's lock goes with the
// process, so what it leaves behind is a folder whose lock another run can
// take, and then remove.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

// One such folder, made and locked by this process. Removed with everything in
// it (links not followed) when the value goes, then unlocked. Movable, not
// copyable.
class LockedFolder {
 public:
  // Makes a new folder (mode 0700) in parent, named prefix followed by six
  // random characters, and locks it. Failure: the system's error.
  [[nodiscard]] static std::expected<LockedFolder, std::error_code> create(const std::filesystem::path& parent,
                                                                           const std::string& prefix);

  LockedFolder(LockedFolder&& other) noexcept;
  LockedFolder& operator=(LockedFolder&&) = delete;
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  ~LockedFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  LockedFolder(UniqueFd lock, std::filesystem::path path) : lock_(std::move(lock)), path_(std::move(path)) {}

  UniqueFd lock_;
  std::filesystem::path path_;  // empty once moved from
};

// Makes folder when missing: its missing parents as usual, the folder itself
// with mode 0700. Failure: the system's error.
[[nodiscard]] std::error_code create_private_folder(const std::filesystem::path& folder);

// True when no other user can rename or remove what lies in folder, nor
// anything on the way to it (links followed): folder and every folder above
// it (and every folder that holds a link on the way) owned by this process's
// user, or by the administrator, that no one else may write to, or only with
// the sticky bit (as the system's temporary folder).
[[nodiscard]] bool is_safe_parent(const std::filesystem::path& folder);

// Removes each folder directly in parent whose name begins with prefix, that
// is no link, belongs to this process's user and whose lock no process holds
// (one without a lock file counts as unlocked: its run died before locking).
// Other users' folders and live runs' folders stay; nothing is followed
// through a link. Errors are ignored: what cannot go stays for a later run.
// prepare, when given, is run on each folder once it is locked, before it is
// removed (to open what its run left closed). Answers how many folders were
// removed.
std::size_t remove_unlocked_folders(const std::filesystem::path& parent, std::string_view prefix,
                                    const std::function<void(const std::filesystem::path&)>& prepare = {});

}  // namespace kestravon::fs
