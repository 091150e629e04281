#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/entry_identity.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

// The bits the copy may carry given the owner and group it ended with.
mode_t allowed_mode(const EntryIdentity& wanted, const struct stat& now) {
  mode_t mode = wanted.mode & 07777;
  if (now.st_uid != wanted.owner) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != wanted.group) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

// Root sets both; anyone else tries the group alone (allowed to a member).
bool chown_refusal_is_failure(int error) { return ::geteuid() == 0 || (error != EPERM && error != EINVAL); }

}  // namespace

std::expected<EntryIdentity, std::error_code> read_identity(const std::filesystem::path& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::unexpected(last_error());
  return EntryIdentity{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

std::error_code give_identity(int fd, const EntryIdentity& identity) {
  // What the entry has already is not given again: most copies are made by
  // their files' owner, with their mode.
  struct stat now {};
  if (::fstat(fd, &now) != 0) return last_error();
  if (now.st_uid != identity.owner || now.st_gid != identity.group) {
    const bool root = ::geteuid() == 0;
    if (::fchown(fd, root ? identity.owner : static_cast<uid_t>(-1), identity.group) != 0 &&
        chown_refusal_is_failure(errno))
      return last_error();
    if (::fstat(fd, &now) != 0) return last_error();
  }
  const mode_t mode = allowed_mode(identity, now);
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return last_error();
  return {};
}

std::error_code give_identity(const std::filesystem::path& path, const EntryIdentity& identity) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return last_error();
  if (S_ISLNK(st.st_mode)) {
    const bool root = ::geteuid() == 0;
    if (::lchown(path.c_str(), root ? identity.owner : static_cast<uid_t>(-1), identity.group) != 0 &&
        chown_refusal_is_failure(errno))
      return last_error();
    return {};
  }
  UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0)));
  if (fd.get() < 0) {
    // A file this runner may not read still takes its bits by name.
    if (errno != EACCES) return last_error();
    if (::lchown(path.c_str(), ::geteuid() == 0 ? identity.owner : static_cast<uid_t>(-1), identity.group) != 0 &&
        chown_refusal_is_failure(errno))
      return last_error();
    if (::lstat(path.c_str(), &st) != 0 || ::chmod(path.c_str(), allowed_mode(identity, st)) != 0) return last_error();
    return {};
  }
  return give_identity(fd.get(), identity);
}

std::error_code open_folder_to_owner(const std::filesystem::path& path) {
  if (::geteuid() == 0) return {};
  UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU) return {};
  // fchmod refuses an O_PATH descriptor: by its /proc name, the same folder.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return last_error();
  return {};
}

}  // namespace kestravon::fs
