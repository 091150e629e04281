#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/fs/entry_identity.h"
#include "platform/fs/file_copy.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon {

namespace {

using fs::UniqueFd;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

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

// Moves the rest of in to out, failing as a file-size limit does past limit
// bytes; kernel-side copy where the file systems allow it (and no limit is
// set). Failure: the system's error.
std::error_code pump(int in, int out, std::uint64_t limit = kNoLimit) {
  const auto last_error = [] { return std::error_code(errno, std::generic_category()); };
  bool kernel_copy = limit == kNoLimit;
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
    const auto size = static_cast<std::uint64_t>(got);
    const auto fits = static_cast<std::size_t>(size < limit ? size : limit);
    if (std::error_code ec = fs::write_all(out, std::string_view(buffer, fits))) return ec;
    if (fits < size) return std::make_error_code(std::errc::file_too_large);
    if (limit != kNoLimit) limit -= fits;
  }
}

// Opens from for reading: a regular file, not a link. O_NONBLOCK so that a
// named pipe cannot stall the open; refused below.
std::expected<UniqueFd, std::string> open_source(const std::filesystem::path& from, struct stat& st) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(errno_text());
  if (::fstat(in.get(), &st) != 0) return std::unexpected(errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error_text(std::make_error_code(std::errc::invalid_argument)));
  return in;
}

// The byte count after which a copy fails, read from the variable name, for
// tests that need a copy to fail part way; no limit outside test builds.
std::uint64_t copy_limit(const char* name = "KESTRAVON_TEST_COPY_LIMIT") {
  std::uint64_t limit = kNoLimit;
#ifdef KESTRAVON_TEST_SEAMS
  if (const char* text = std::getenv(name)) {
    const std::string_view digits(text);
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size()) limit = value;
  }
#else
  static_cast<void>(name);
#endif
  return limit;
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_regular_file(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
  struct stat st {};
  auto in = open_source(from, st);
  if (!in) return std::unexpected(std::move(in.error()));

  // Made without set-ID bits: they go on only once the owner is settled.
  UniqueFd out = open_target(to, st.st_mode & 0777);
  if (out.get() < 0) return std::unexpected(errno_text());
  if (const std::error_code ec = pump(in->get(), out.get(), copy_limit("KESTRAVON_TEST_STORE_COPY_LIMIT")))
    return std::unexpected(os_error_text(ec));
  const fs::EntryIdentity identity{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
  if (const std::error_code ec = fs::give_identity(out.get(), identity)) return std::unexpected(os_error_text(ec));
  if (out.close() != 0) return std::unexpected(errno_text());
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::uint64_t, std::string> replace_with_copy(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
  struct stat st {};
  auto in = open_source(from, st);
  if (!in) return std::unexpected(std::move(in.error()));
  const mode_t mode = st.st_mode & 07777;

  auto temp = fs::PendingFile::create_beside(to, mode);
  if (!temp) return std::unexpected(os_error_text(temp.error()));
  // An in-place copy gave a file already there from's permissions exactly.
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) && ::fchmod(temp->fd(), mode) != 0)
    return std::unexpected(errno_text());
  if (const std::error_code ec = pump(in->get(), temp->fd(), copy_limit())) return std::unexpected(os_error_text(ec));
  if (::fsync(temp->fd()) != 0) return std::unexpected(errno_text());
  if (const std::error_code ec = temp->close()) return std::unexpected(os_error_text(ec));
  if (const std::error_code ec = temp->commit_as(to)) return std::unexpected(os_error_text(ec));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kestravon
