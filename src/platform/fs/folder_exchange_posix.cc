#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/folder_exchange.h"
#include "platform/os_error.h"

namespace kestravon::fs {

std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  // Only a file system (or kernel) that does not know the exchange gets the fallback.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_error();
  return swap_by_renames(a, b);
}

std::error_code swap_by_renames(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::filesystem::path aside;
  for (int attempt = 0;; ++attempt) {
    aside = a;
    aside += ".swap-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // RENAME_NOREPLACE: a leftover of the same name is never overwritten.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) break;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      if (::access(aside.c_str(), F_OK) == 0) continue;
      if (::rename(a.c_str(), aside.c_str()) == 0) break;
    }
    if (errno != EEXIST || attempt >= 100) return last_error();
  }
  if (::rename(b.c_str(), a.c_str()) != 0) {
    const std::error_code failed = last_error();
    (void)::rename(aside.c_str(), a.c_str());
    return failed;
  }
  // b's tree is at a now, which is what counts; should the old a fail to move
  // on, it stays beside a under the aside name.
  (void)::rename(aside.c_str(), b.c_str());
  return {};
}

}  // namespace kestravon::fs
