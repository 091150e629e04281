// A loopback server that answers every connection with the same bytes, for
// replies a real HTTP server would not send: interim heads, replies cut at a
// chosen byte, bodies ended by closing the connection, malformed heads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestravon::test {

class CannedHttpServer {
 public:
  // Serves reply to each connection (after reading its request head), then
  // closes the connection.
  explicit CannedHttpServer(std::string reply) : CannedHttpServer(std::vector<std::string>{std::move(reply)}) {}
  // The i-th connection gets replies[i]; later ones get the last reply.
  explicit CannedHttpServer(std::vector<std::string> replies);
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;
  ~CannedHttpServer();

  [[nodiscard]] bool ok() const { return listener_ >= 0; }
  // "http://127.0.0.1:PORT", no trailing "/".
  [[nodiscard]] std::string origin() const;
  // The request heads received so far.
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  void serve();

  std::vector<std::string> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace kestravon::test
