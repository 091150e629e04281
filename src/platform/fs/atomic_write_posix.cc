/*
 * Carries out replace_file_contents on POSIX. A pending file is created beside the target, given
 * the target's mode, then written, synced and closed before being committed under the target's
 * name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/atomic_write.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"

namespace kestravon {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Gives the new file the permissions of the one it replaces, if any.
void keep_mode_of(const std::filesystem::path& target, int fd) {
  struct stat st {};
  // stat follows links. The mask keeps the permission, setuid, setgid and sticky bits.
  if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
}

std::error_code write_synced(fs::PendingFile& file, std::string_view content) {
  if (std::error_code ec = fs::write_all(file.fd(), content)) return ec;
  // The fsync comes before close and commit, so the bytes are on disk before the name points at
  // them.
  if (::fsync(file.fd()) != 0) return last_error();
  return file.close();
}

}  // namespace

std::expected<void, std::error_code> replace_file_contents(const std::filesystem::path& target,
                                                           std::string_view content) {
  auto temp = fs::PendingFile::create_beside(target);
  if (!temp) return std::unexpected(temp.error());
  keep_mode_of(target, temp->fd());
  if (auto ec = write_synced(*temp, content)) return std::unexpected(ec);
  if (auto ec = temp->commit_as(target)) return std::unexpected(ec);
  return {};
}

}  // namespace kestravon
