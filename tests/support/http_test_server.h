// HTTP and HTTPS servers on loopback for tests and benchmarks, built on
// cpp-httplib. Register handlers on server(), then start(); the server runs
// on its own thread until the object is destroyed.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace kestravon::test {

class HttpTestServer {
 public:
  // Plain HTTP.
  HttpTestServer();
  // HTTPS with a certificate for 127.0.0.1 that nobody signed but itself,
  // made with the openssl tool into cert_dir. Check ok() before use.
  static std::unique_ptr<HttpTestServer> with_self_signed_tls(const std::filesystem::path& cert_dir);

  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;
  ~HttpTestServer();

  [[nodiscard]] httplib::Server& server() { return *server_; }
  // Binds a free port on 127.0.0.1 and serves from a thread. False when it cannot.
  bool start();
  [[nodiscard]] bool ok() const { return server_ != nullptr && server_->is_valid(); }
  // "http://127.0.0.1:PORT" (or https), no trailing "/".
  [[nodiscard]] std::string origin() const;

 private:
  explicit HttpTestServer(std::unique_ptr<httplib::Server> server, bool tls);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = -1;
  std::thread thread_;
};

// body in the gzip format, as a server sends it with "Content-Encoding: gzip".
std::string gzip_bytes(std::string_view body);

// The content codings zlib writes: "gzip", and "deflate" (the zlib format).
enum class ContentCoding { kGzip, kDeflate };

// piece repeated `repeats` times, compressed at zlib's best ratio. Made
// piece by piece, so a body that decodes to gigabytes costs only its
// compressed size in memory.
std::string encoded_body(std::string_view piece, std::size_t repeats, ContentCoding coding);

}  // namespace kestravon::test
