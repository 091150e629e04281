#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/fs/pending_file.h"

namespace kestravon::fs {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Room for the dot, the process id, the random number and ".tmp" within a
// name's 255 bytes.
constexpr std::size_t kKeptNameBytes = 200;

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
  std::mt19937_64 gen(seed());
  const std::string name = target.filename().string().substr(0, kKeptNameBytes);
  return create(
      [&](int) {
        return target.parent_path() /
               ("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(gen() % 1000000000u) + ".tmp");
      },
      16, mode);
}

PendingFile::PendingFile(PendingFile&& other) noexcept : fd_(std::move(other.fd_)), path_(std::move(other.path_)) {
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

std::error_code PendingFile::commit_as(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return last_error();
  path_.clear();
  return {};
}

}  // namespace kestravon::fs
