#include "support/http_test_server.h"

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace kestravon::test {

HttpTestServer::HttpTestServer() : HttpTestServer(std::make_unique<httplib::Server>(), false) {}

HttpTestServer::HttpTestServer(std::unique_ptr<httplib::Server> server, bool tls)
    : server_(std::move(server)), tls_(tls) {}

std::unique_ptr<HttpTestServer> HttpTestServer::with_self_signed_tls(const std::filesystem::path& cert_dir) {
  const auto cert = cert_dir / "cert.pem";
  const auto key = cert_dir / "key.pem";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
      " -keyout '" +
      key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  // A missing or failing openssl command gives nullptr instead of a server.
  if (std::system(command.c_str()) != 0) return nullptr;
  auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  return std::unique_ptr<HttpTestServer>(new HttpTestServer(std::move(server), true));
}

HttpTestServer::~HttpTestServer() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

bool HttpTestServer::start() {
  if (!ok()) return false;
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Up to 500 checks 2 ms apart, about one second, before start() reports whether the server is
  // running.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server_->is_running();
}

std::string HttpTestServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

namespace {

// piece repeated `repeats` times through zlib's deflate, with window_bits
// choosing the wrapper; empty when zlib fails.
std::string deflate_repeated(std::string_view piece, std::size_t repeats, int window_bits, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out;
  char buffer[64 * 1024];
  int rc = Z_OK;
  // The loop makes repeats + 1 passes: each of the first repeats passes feeds the piece once, and
  // the last feeds nothing with Z_FINISH. With repeats = 1 the piece goes in once, then the stream
  // is finished.
  for (std::size_t i = 0; i <= repeats && rc != Z_STREAM_END; ++i) {
    const bool last = i == repeats;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(last ? "" : piece.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(piece.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (rc == Z_OK && stream.avail_out == 0);
    // Z_BUF_ERROR only means deflate could make no progress, so it does not stop the loop.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  deflateEnd(&stream);
  // Only a stream that reached Z_STREAM_END is returned; anything else gives the empty text.
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

// 16 + 15 window bits: a gzip wrapper rather than zlib's.
std::string gzip_bytes(std::string_view body) { return deflate_repeated(body, 1, 16 + 15, Z_BEST_SPEED); }

std::string encoded_body(std::string_view piece, std::size_t repeats, ContentCoding coding) {
  // 15 window bits give the zlib wrapper, and 16 + 15 give gzip.
  return deflate_repeated(piece, repeats, coding == ContentCoding::kGzip ? 16 + 15 : 15, Z_BEST_COMPRESSION);
}

}  // namespace kestravon::test
