/*
 * Implements CannedHttpServer. The constructor opens a loopback listener on a port the kernel
 * picks and starts a thread running serve(). serve() takes one connection at a time: it reads up
 * to the end of the request head and records it under the mutex. It then sends the reply picked by
 * connection index, half-closes, drains and closes. The destructor sets stopping_ and joins the
 * thread. The 20 ms poll bounds how long the loop takes to see that flag.
 */
#include "support/canned_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kestravon::test {

CannedHttpServer::CannedHttpServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
  // An empty list becomes one empty reply, so replies_.size() - 1 in serve() never wraps around.
  if (replies_.empty()) replies_.emplace_back();
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On any failure listener_ stays -1, ok() is false, and no thread is started.
  if (listener_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The zeroed port asks the kernel for a free one, which getsockname then reads back into addr.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

CannedHttpServer::~CannedHttpServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  // The listener is closed only after the join, so serve() never polls a closed descriptor.
  if (listener_ >= 0) ::close(listener_);
}

std::string CannedHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> CannedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void CannedHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // A short poll timeout makes the loop recheck stopping_ about every 20 ms, even with no
    // client.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    std::string request;
    char buf[4096];
    // Reading stops at the blank line ending the head. A client that closes first leaves a partial
    // request, which is still recorded and answered.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t served = 0;
    {
      std::lock_guard lock(mutex_);
      served = requests_.size();
      requests_.push_back(request);
    }
    // Clamping keeps extra connections on the last reply: with two replies, the third connection
    // (served = 2) gets replies[1].
    const std::string& reply = replies_[std::min(served, replies_.size() - 1)];
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // MSG_NOSIGNAL makes a peer that has gone away fail the send rather than raise SIGPIPE.
      const ssize_t n = ::send(conn, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(conn, SHUT_WR);
    // Let the client read everything before the connection goes away.
    pollfd closing{conn, POLLIN, 0};
    // Waits until the client closes or 1 second passes with nothing to read, so the reply is not
    // cut off by an early close.
    while (::poll(&closing, 1, 1000) > 0 && ::recv(conn, buf, sizeof buf, 0) > 0) {
    }
    ::close(conn);
  }
}

}  // namespace kestravon::test
