#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/fs/file_copy.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon {

namespace {

using fs::UniqueFd;

std::string errno_text() { return os_error_text_errno(); }

// Opens to for writing without following a link there: a new file gets mode,
// an existing one is truncated and given mode, a link is removed first.
UniqueFd open_target(const std::filesystem::path& to, mode_t mode) {
  constexpr int kWrite = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  for (int attempt = 0; attempt < 3; ++attempt) {
    UniqueFd fresh(::open(to.c_str(), kWrite | O_CREAT | O_EXCL, mode));
    if (fresh.get() >= 0 || errno != EEXIST) return fresh;
    UniqueFd existing(::open(to.c_str(), kWrite | O_TRUNC));
    if (existing.get() >= 0) {
      if (::fchmod(existing.get(), mode) != 0) {
        const int saved = errno;
        existing = UniqueFd();
        errno = saved;
      }
      return existing;
    }
    if (errno != ELOOP) return existing;
    if (::unlink(to.c_str()) != 0) return UniqueFd();
  }
  errno = ELOOP;
  return UniqueFd();
}

// Moves the rest of in to out; kernel-side copy where the file systems allow it.
// Failure: the system's error.
std::error_code pump(int in, int out) {
  const auto last_error = [] { return std::error_code(errno, std::generic_category()); };
  bool kernel_copy = true;
  char buffer[1 << 16];
  for (;;) {
    if (kernel_copy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
        return last_error();
      kernel_copy = false;
    }
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (std::error_code ec = fs::write_all(out, std::string_view(buffer, static_cast<std::size_t>(got)))) return ec;
  }
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_regular_file(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
  // O_NONBLOCK so that a named pipe cannot stall the open; refused below.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(errno_text());
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error_text(std::make_error_code(std::errc::invalid_argument)));

  UniqueFd out = open_target(to, st.st_mode & 07777);
  if (out.get() < 0) return std::unexpected(errno_text());
  if (const std::error_code ec = pump(in.get(), out.get())) return std::unexpected(os_error_text(ec));
  if (out.close() != 0) return std::unexpected(errno_text());
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kestravon
