#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/input_file.h"
#include "platform/fs/posix_dir.h"
#include "platform/os_error.h"

namespace kestravon::fs {

std::expected<OpenRegularFile, std::string> open_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a pipe must not wait for a writer; only a regular
  // file is read (a device would read without end).
  OpenRegularFile file{UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))};
  if (file.fd.get() < 0) return std::unexpected(os_error_text_errno());
  if (::fstat(file.fd.get(), &file.status) != 0) return std::unexpected(os_error_text_errno());
  if (S_ISDIR(file.status.st_mode))
    return std::unexpected(os_error_text(std::make_error_code(std::errc::is_a_directory)));
  if (!S_ISREG(file.status.st_mode)) return std::unexpected(std::string(kNotARegularFile));
  return file;
}

std::expected<InputFile, std::string> InputFile::open(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
  // Reads block as usual afterwards; a pipe without a writer reads as empty.
  if (!posix::names_a_file(path)) return std::unexpected(std::string("No such file or directory"));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_error_text_errno());
  InputFile file(fd);
  // A regular file reads the same either way; only other kinds need the flag
  // cleared (two system calls fewer for every ordinary file).
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return file;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return std::unexpected(os_error_text_errno());
  return file;
}

namespace {

// openat(2) of name below the folder dir, links followed only while they stay
// below it. A kernel without openat2 (or a filter that refuses it) gets the
// strict form: no link followed at name.
int open_beneath(int dir, const char* name, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return ::openat(dir, name, flags | O_NOFOLLOW);
}

}  // namespace

std::expected<InputFile, std::string> InputFile::open_regular_beneath(const std::filesystem::path& folder,
                                                                      const std::filesystem::path& name) {
  if (!posix::names_a_file(folder) || !posix::names_a_file(name))
    return std::unexpected(std::string("No such file or directory"));
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(os_error_text_errno());
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
  InputFile file(open_beneath(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd_.get() < 0) return std::unexpected(os_error_text_errno());
  struct stat st;
  if (fstat(file.fd_.get(), &st) != 0) return std::unexpected(os_error_text_errno());
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotARegularFile));
  return file;
}

std::expected<std::size_t, std::string> InputFile::read(std::span<char> out) {
  if (fd_.get() < 0) return std::unexpected(std::string("Bad file descriptor"));
  for (;;) {
    ssize_t n = ::read(fd_.get(), out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error_text_errno());
  }
}

std::expected<std::size_t, std::string> InputFile::read_full(std::span<char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto n = read(out.subspan(filled));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    filled += *n;
  }
  return filled;
}

std::expected<std::optional<std::string>, std::string> InputFile::read_within(std::uint64_t limit) {
  const std::optional<std::uint64_t> recorded = size();
  if (recorded && *recorded > limit) return std::nullopt;
  // The recorded size is only a hint (the file may grow while it is read):
  // read until the end or one byte past the limit.
  std::string content(static_cast<std::size_t>(std::min(recorded.value_or(0), limit)) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    auto n = read_full(std::span<char>(content.data() + have, content.size() - have));
    if (!n) return std::unexpected(std::move(n.error()));
    have += *n;
    if (have > limit) return std::nullopt;
    if (have < content.size()) break;
    content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(content.size() * 2, limit + 1)));
  }
  content.resize(have);
  return content;
}

std::optional<std::uint64_t> InputFile::size() const {
  struct stat st;
  if (fd_.get() < 0 || fstat(fd_.get(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  std::string content;
  // The recorded size is only a hint: the file may change while it is read.
  std::size_t chunk = 64 * 1024;
  if (auto size = file->size(); size && *size > 0 && *size < (std::uint64_t{1} << 30)) {
    chunk = static_cast<std::size_t>(*size) + 1;
  }
  for (;;) {
    std::size_t old = content.size();
    content.resize(old + chunk);
    auto n = file->read(std::span<char>(content.data() + old, chunk));
    if (!n) return std::unexpected(std::move(n.error()));
    content.resize(old + *n);
    if (*n == 0) break;
    chunk = 64 * 1024;
  }
  return content;
}

}  // namespace kestravon::fs
