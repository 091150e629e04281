#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/copy_bytes.h"
#include "platform/fs/entry_identity.h"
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

// Opens from for reading: a regular file, not a link. O_NONBLOCK so that a
// named pipe cannot stall the open; refused below.
std::expected<UniqueFd, std::string> open_source(const std::filesystem::path& from, struct stat& st) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(errno_text());
  if (::fstat(in.get(), &st) != 0) return std::unexpected(errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error_text(std::make_error_code(std::errc::invalid_argument)));
  return in;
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
  if (const std::error_code ec =
          fs::copy_bytes(in->get(), out.get(), fs::test_copy_limit("KESTRAVON_TEST_STORE_COPY_LIMIT")))
    return std::unexpected(os_error_text(ec));
  const fs::EntryIdentity identity{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
  if (const std::error_code ec = fs::give_identity(out.get(), identity)) return std::unexpected(os_error_text(ec));
  if (out.close() != 0) return std::unexpected(errno_text());
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kestravon
