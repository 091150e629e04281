/*
 * Copies whatever is left of one descriptor into another, and reads a byte limit from an
 * environment variable in test builds. With no limit set, the copy uses kernel-side
 * copy_file_range; otherwise, or once the kernel refuses, it uses a 64 KiB read and write_all
 * loop.
 */
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/fs/copy_bytes.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon::fs {

std::error_code copy_bytes(int in, int out, std::uint64_t limit) {
  // A limit needs the bytes to pass through the buffer, where they can be counted.
  bool kernel_copy = limit == kNoCopyLimit;
  char buffer[1 << 16];
  for (;;) {
    if (kernel_copy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
        return last_error();
      // The kernel copy has already advanced both file offsets, so the read loop carries on from
      // where it stopped.
      kernel_copy = false;
    }
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    const auto size = static_cast<std::uint64_t>(got);
    // With a limit of 100 and a 65536-byte read, 100 bytes are written and file_too_large follows.
    // A limit equal to the rest of the file ends cleanly, since the next read answers 0.
    const auto fits = static_cast<std::size_t>(size < limit ? size : limit);
    if (std::error_code ec = write_all(out, std::string_view(buffer, fits))) return ec;
    if (fits < size) return std::make_error_code(std::errc::file_too_large);
    if (limit != kNoCopyLimit) limit -= fits;
  }
}

std::uint64_t test_copy_limit(const char* variable) {
  std::uint64_t limit = kNoCopyLimit;
#ifdef KESTRAVON_TEST_SEAMS
  if (const char* text = std::getenv(variable)) {
    const std::string_view digits(text);
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text that is not wholly a number leaves no limit.
    if (parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size()) limit = value;
  }
#else
  static_cast<void>(variable);
#endif
  return limit;
}

}  // namespace kestravon::fs
