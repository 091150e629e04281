// The program's HTTP client: one GET at a time over libcurl (loaded on the
// first request), with the body streamed to a caller's sink so that large
// downloads never sit in memory.
//
// Settings in force for every request: TLS peers and host names verified
// against the system's certificate store, 30 s to connect, an hour for the
// whole request, less than 1 KiB/s for 60 s ends it as stalled, at most 5 redirects (HTTP and HTTPS only), a final
// status of 400 or more reported as a failure, and a reply head of at most
// 100 KiB. Only the identity encoding is asked for; a body that the server
// encodes anyway (gzip, deflate, ...) is decoded, and fails once it grows to
// more than 100 times the bytes received (plus one receive buffer).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestravon {

// Status and headers of the reply that carries the body (after redirects).
struct HttpHead {
  long status = 0;
  // In the order received; names as sent, values without the spaces and
  // tabs around them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header whose name matches, in any letter case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// Receives one reply. on_head is called exactly once, before the first body
// byte, with a status below 400; on_body then sees the decoded body in order.
// An error from either stops the transfer, and its text becomes the failure.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  [[nodiscard]] virtual std::expected<void, std::string> on_head(const HttpHead& head) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> on_body(std::string_view bytes) = 0;
};

struct HttpFailure {
  enum class Kind {
    // No usable reply: libcurl could not be loaded (see curl_library.h), name
    // resolution, connection, TLS, too many redirects, a head too large, a
    // status of 400 or more (the text then names the address and status), or
    // a time limit reached (the whole request's or the stall limit), also
    // once the body had begun.
    kRequest,
    // The head was delivered, then receiving or decoding the body failed
    // (a body that expands too far included).
    kBody,
    // The sink refused; text is the sink's own message.
    kSink,
  };
  Kind kind = Kind::kRequest;
  std::string text;
};

// Sends one GET for url and streams the reply into sink. Succeeds once the
// whole body has been delivered.
[[nodiscard]] std::expected<void, HttpFailure> http_get(const std::string& url, HttpSink& sink);

}  // namespace kestravon
