#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/file_lock.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

// A lock file removed (and perhaps made anew) between the open and the lock
// no longer guards anything: the lock must be on the file at path.
bool still_at_path(int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Opens path with flags and locks it in mode, again while the file locked is
// not the one at path.
std::expected<FileLock, std::error_code> open_and_lock(const std::filesystem::path& path, int flags, LockMode mode) {
  const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // A few rounds against a holder that removes its file while we open it.
  for (int attempt = 0;; ++attempt) {
    UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (fd.get() < 0) return std::unexpected(last_error());
    int locked;
    do {
      locked = ::flock(fd.get(), operation);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      if (errno == EWOULDBLOCK) return std::unexpected(std::make_error_code(std::errc::operation_would_block));
      return std::unexpected(last_error());
    }
    if (still_at_path(fd.get(), path)) return FileLock(std::move(fd));
    if (attempt >= 8) return std::unexpected(std::make_error_code(std::errc::operation_would_block));
  }
}

}  // namespace

std::expected<FileLock, std::error_code> try_lock_file(const std::filesystem::path& path, LockMode mode,
                                                       LockFileCreation creation) {
  return open_and_lock(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | (creation == LockFileCreation::Create ? O_CREAT : 0),
                       mode);
}

std::expected<FileLock, std::error_code> try_lock_folder(const std::filesystem::path& path, LockMode mode) {
  return open_and_lock(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW, mode);
}

}  // namespace kestravon::fs
