#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/folder_trust.h"
#include "platform/fs/locked_folder.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kLockName = "lock";
constexpr int kAttempts = 8;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the lock without waiting. False when another holds it or the file
// system refuses locks.
bool try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when the lock file in dir is still the one that lock has open: a run
// that removed the folder meanwhile took the file with it.
bool still_in_place(int dir, int lock) {
  struct stat held {
  }, named{};
  return ::fstat(lock, &held) == 0 && ::fstatat(dir, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, named);
}

}  // namespace

std::expected<LockedFolder, std::error_code> LockedFolder::create(const stdfs::path& parent,
                                                                  const std::string& prefix) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) return std::unexpected(last_error());
    UniqueFd dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) continue;
    // Another run's clean-up may take a folder in the moment before it is
    // locked; the folder is then left to it and a new one made.
    UniqueFd lock(::openat(dir.get(), kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
      if (errno == EEXIST || errno == ENOENT) continue;
      return std::unexpected(last_error());
    }
    if (!try_lock(lock.get())) {
      // A file system without locks: the folder is used unlocked, and no
      // clean-up can take it either.
      if (errno != EWOULDBLOCK) return LockedFolder(std::move(lock), stdfs::path(name));
      continue;
    }
    if (!still_in_place(dir.get(), lock.get())) continue;
    return LockedFolder(std::move(lock), stdfs::path(name));
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

LockedFolder::LockedFolder(LockedFolder&& other) noexcept
    : lock_(std::move(other.lock_)), path_(std::exchange(other.path_, {})) {}

LockedFolder::~LockedFolder() {
  // Removed while still locked, so no clean-up meets it half gone.
  if (!path_.empty()) static_cast<void>(remove_tree(path_));
}

std::error_code create_private_folder(const stdfs::path& folder) {
  if (is_folder(folder)) return {};
  if (folder.has_parent_path()) {
    if (const std::error_code ec = create_folders(folder.parent_path())) return ec;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  return {};
}

bool is_safe_parent(const stdfs::path& folder) {
  if (!is_folder(folder)) return false;
  // Whoever may change a folder on the way may swap what lies below it.
  return !first_untrusted_folder(folder, TrustReach::PathOnly).has_value();
}

std::size_t remove_unlocked_folders(const stdfs::path& parent, std::string_view prefix,
                                    const std::function<void(const stdfs::path&)>& prepare) {
  const auto entries = list_dir(parent);
  if (!entries) return 0;
  std::size_t removed = 0;
  for (const DirEntry& entry : *entries) {
    if (entry.kind != EntryKind::Directory || !std::string_view(entry.name).starts_with(prefix)) continue;
    const stdfs::path folder = parent / entry.name;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (dir.get() < 0 || ::fstat(dir.get(), &opened) != 0 || opened.st_uid != ::geteuid()) continue;
    UniqueFd lock(::openat(dir.get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0 || !try_lock(lock.get()) || !still_in_place(dir.get(), lock.get())) continue;
    // The name still leads to the folder that was checked.
    struct stat named {};
    if (::lstat(folder.c_str(), &named) != 0 || !same_file(opened, named)) continue;
    if (prepare) prepare(folder);
    if (!remove_tree(folder)) ++removed;
  }
  return removed;
}

}  // namespace kestravon::fs
