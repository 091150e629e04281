/*
 * Closes the old descriptor when an owner is replaced or destroyed, and resubmits the unwritten
 * rest of a buffer after short or interrupted writes.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon::fs {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

std::error_code write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A short write of 3 of 10 bytes leaves 7 for the next pass.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace kestravon::fs
