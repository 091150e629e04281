/*
 * Writes a whole buffer to a file through one POSIX descriptor. OutputFd closes the descriptor on
 * each early return. write_whole_file retries interrupted and short writes, then checks the final
 * close, whose failure is reported like a write error.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "conflicts/file_write.h"
#include "platform/os_error.h"

namespace kestravon {

namespace {

// Owns one descriptor; close() reports the result of the final close.
class OutputFd {
 public:
  explicit OutputFd(int fd) : fd_(fd) {}
  OutputFd(const OutputFd&) = delete;
  OutputFd& operator=(const OutputFd&) = delete;
  ~OutputFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  int close() {
    const int result = ::close(fd_);
    // Setting fd_ to -1 keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view text) {
  OutputFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return std::unexpected(os_error_text_errno());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(out.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      // An interrupted write is retried. A short write only moves done forward, and the loop
      // writes the rest.
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text_errno());
    }
    done += static_cast<std::size_t>(n);
  }
  if (out.close() != 0) return std::unexpected(os_error_text_errno());
  return {};
}

}  // namespace kestravon
