#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

// Test builds die here, as a kill would, when KESTRAVON_TEST_KILL_AT names
// the seam and the target's name: "before-rename config.lua" (its temporary
// file written whole, not renamed).
void die_at(std::string_view seam, const std::filesystem::path& target) {
#ifdef KESTRAVON_TEST_SEAMS
  const char* at = std::getenv("KESTRAVON_TEST_KILL_AT");
  if (at != nullptr && std::string(seam) + " " + target.filename().string() == at) ::raise(SIGKILL);
#else
  static_cast<void>(seam);
  static_cast<void>(target);
#endif
}

}  // namespace

std::expected<PendingFile, std::error_code> PendingFile::create(
    const std::function<std::filesystem::path(int attempt)>& name_for, int attempts, unsigned mode) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::filesystem::path candidate = name_for(attempt);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return PendingFile(fd, std::move(candidate));
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<PendingFile, std::error_code> PendingFile::create_beside(const std::filesystem::path& target,
                                                                       unsigned mode) {
  std::random_device seed;
  std::mt19937_64 gen((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  const auto name_for = [&](std::string_view end) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(kTemporaryPrefix);
    std::uint64_t bits = gen();
    for (int i = 0; i < 16; ++i, bits >>= 4) name += kHex[bits & 15];
    name += end;
    return target.parent_path() / name;
  };
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Made without a name and locked before it gets one: a temporary file
  // whose lock can be taken is a dead writer's, even an empty one.
  UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (unnamed.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return std::unexpected(last_error());
  if (unnamed.get() >= 0) {
    // On a file system without locks the clean-up cannot take one either, and so leaves every file.
    static_cast<void>(::flock(unnamed.get(), LOCK_EX | LOCK_NB));
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::filesystem::path name = name_for("");
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return PendingFile(unnamed.release(), std::move(name));
      if (errno != EEXIST) break;
    }
  }
  // A file system that cannot make a file without a name, or no /proc to
  // name it by: the name's mark tells that the file may be a live writer's
  // that is not locked yet.
  auto made = create([&](int) { return name_for(kUnlockedMark); }, 16, mode);
  if (made) static_cast<void>(::flock(made->fd(), LOCK_EX | LOCK_NB));
  return made;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), mode_when_placed_(other.mode_when_placed_) {
  other.path_.clear();
}

PendingFile::~PendingFile() {
  fd_ = UniqueFd();
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::error_code PendingFile::close() {
  if (fd_.close() != 0) return last_error();
  return {};
}

std::error_code PendingFile::place_as(const std::filesystem::path& target, FolderFlushes* flushes, bool its_own_flush) {
  if (fd_.get() >= 0) {
    if (mode_when_placed_ >= 0 && ::fchmod(fd_.get(), static_cast<mode_t>(mode_when_placed_)) != 0) return last_error();
    if (its_own_flush) {
      if (const std::error_code ec = flush_file(fd_.get(), path_)) return ec;
    }
  }
  die_at("before-rename", target);
  // Renamed while still open and so still locked: a clean-up never takes
  // it for a dead run's. The flush has surfaced any write error already.
  if (const std::error_code ec = commit_as(target)) return ec;
  fd_ = UniqueFd();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (flushes != nullptr) {
    flushes->add(folder);
    return {};
  }
  return flush_folder(folder);
}

std::error_code PendingFile::commit_as(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return last_error();
  path_.clear();
  return {};
}

}  // namespace kestravon::fs
