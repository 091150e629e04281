// Writing through a POSIX file descriptor: the owner of an open descriptor
// and the loop that hands a whole buffer to the system, shared by every
// module that writes files itself.
#pragma once

#include <string_view>
#include <system_error>

namespace kestravon::fs {

// Owns one descriptor (-1 for none); movable, not copyable. The destructor
// closes quietly; close() is for callers that must see a delayed write error.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  [[nodiscard]] int get() const { return fd_; }

  // Closes now and answers what close(2) answered (errno set on -1); the owner
  // holds no descriptor afterwards.
  int close();

  // Gives the descriptor up to the caller, who then owns it.
  [[nodiscard]] int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes all of data to fd, going on after short writes and interruptions.
// Failure: the system's error (errno in the generic category); how much was
// written before it is not reported.
[[nodiscard]] std::error_code write_all(int fd, std::string_view data);

}  // namespace kestravon::fs
