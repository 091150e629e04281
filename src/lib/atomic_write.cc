/*
 * Replaces a file's contents through a temporary file made in the same folder. The temporary takes
 * the old file's permissions, is written and flushed to disk, and is then renamed over the target.
 * TempFile deletes the temporary on every early return, so the target changes only through the
 * final rename.
 */
#include "lib/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/fs/unique_fd.h"

namespace kestravon {

namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// A temporary file that removes itself unless committed.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates a new file beside target, with the usual permissions (umask applies).
  std::error_code create_beside(const std::filesystem::path& target) {
    std::random_device seed;
    std::mt19937_64 gen(seed());
    // O_EXCL makes open fail on a name already taken, and only that case retries, with up to 16
    // names. For a.cfg a name looks like ".a.cfg.4321-87.tmp".
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                         std::to_string(gen() % 1000000000u) + ".tmp";
      std::filesystem::path candidate = target.parent_path() / name;
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(candidate);
        return {};
      }
      if (errno != EEXIST) return last_error();
    }
    return std::make_error_code(std::errc::file_exists);
  }

  // Gives the new file the permissions of the one it replaces, if any.
  void keep_mode_of(const std::filesystem::path& target) {
    struct stat st {};
    // 07777 keeps the permission and setuid/setgid/sticky bits but not the file-type bits. When
    // target is missing or stat fails, the umask-based mode stays.
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
  }

  std::error_code write_all(std::string_view content) {
    if (std::error_code ec = fs::write_all(fd_, content)) return ec;
    if (::fsync(fd_) != 0) return last_error();
    const int fd = fd_;
    // fd_ is cleared before close so the destructor never closes it a second time, even when close
    // fails.
    fd_ = -1;
    if (::close(fd) != 0) return last_error();
    return {};
  }

  std::error_code commit_as(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return last_error();
    // Cleared so the destructor unlinks nothing once the temporary name is gone.
    path_.clear();
    return {};
  }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace

std::expected<void, std::error_code> replace_file_contents(const std::filesystem::path& target,
                                                           std::string_view content) {
  TempFile temp;
  if (auto ec = temp.create_beside(target)) return std::unexpected(ec);
  temp.keep_mode_of(target);
  if (auto ec = temp.write_all(content)) return std::unexpected(ec);
  if (auto ec = temp.commit_as(target)) return std::unexpected(ec);
  return {};
}

}  // namespace kestravon
