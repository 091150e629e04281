#include "platform/http/http_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/http/curl_library.h"

namespace kestravon {

namespace {

constexpr long kConnectTimeoutMs = 30'000;
// Every request ends: one that stalls below 1 KiB/s for a minute, or that
// runs for an hour in all (ample for a large archive on a slow line), stops
// with curl's own account of it.
constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr long kLowSpeedSeconds = 60;
constexpr long kTotalTimeoutMs = 60L * 60 * 1000;
constexpr long kMaxRedirects = 5;
constexpr long kReceiveBufferBytes = 256 * 1024;

// A reply head (status line and headers) longer than this is refused;
// libcurl itself refuses one line of this length.
constexpr std::size_t kMaxHeadBytes = 100 * 1024;
constexpr std::string_view kHeadTooLarge = "The server's reply head is too large (over 100 KiB)";

// A body that the server encodes although only the identity encoding was
// asked for is decoded, but may not grow past this many times the bytes
// received: a small reply must not fill the disk.
constexpr std::uint64_t kMaxDecodedGrowth = 100;
constexpr std::string_view kBodyExpandsTooFar = "The compressed body expands to more than 100 times its size";

// libcurl before 8.6 answers "out of memory" for a head line over its
// limit; later ones answer CURLE_TOO_LARGE, which the headers built
// against may not name. The library is the system's, so both count.
constexpr int kCurlTooLarge = 100;

struct EasyDeleter {
  const CurlApi* curl;
  void operator()(CURL* easy) const { curl->easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view strip_line_ending(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Spaces and tabs around a header value are not part of it.
std::string_view trim_ows(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// "HTTP/1.1 200 OK" or "HTTP/2 204": the number after the first space.
long parse_status(std::string_view status_line) {
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view rest = status_line.substr(space + 1);
  long status = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), status);
  return status;
}

// The time limits in force: the ones above, or in test builds shorter ones
// from the environment, so tests of a stalled reply need not wait a minute.
struct TimeLimits {
  long total_ms = kTotalTimeoutMs;
  long low_speed_seconds = kLowSpeedSeconds;
};

TimeLimits time_limits() {
  TimeLimits limits;
#ifdef KESTRAVON_TEST_SEAMS
  const auto read_env = [](const char* name, long& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return;
    const std::string_view digits(text);
    long parsed = 0;
    const auto got = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (got.ec == std::errc() && got.ptr == digits.data() + digits.size() && parsed > 0) value = parsed;
  };
  read_env("KESTRAVON_TEST_HTTP_TIMEOUT_MS", limits.total_ms);
  read_env("KESTRAVON_TEST_HTTP_STALL_SECONDS", limits.low_speed_seconds);
#endif
  return limits;
}

// Errors that arise while a body is being received or decoded.
bool is_body_error(CURLcode rc) {
  return rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_BAD_CONTENT_ENCODING ||
         rc == CURLE_HTTP2_STREAM || rc == CURLE_HTTP2 || rc == CURLE_OPERATION_TIMEDOUT;
}

// One request's state, shared with curl's callbacks.
class Transfer {
 public:
  Transfer(const CurlApi& curl, CURL* easy, HttpSink& sink) : curl_(curl), easy_(easy), sink_(sink) {}

  static size_t header_callback(char* data, size_t size, size_t count, void* self) {
    // As with the body, anything but the full count makes curl stop.
    return static_cast<Transfer*>(self)->on_header_line(std::string_view(data, size * count)) ? size * count : 0;
  }

  static size_t write_callback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // Anything but the full count makes curl stop with CURLE_WRITE_ERROR.
    return transfer->on_body(std::string_view(data, size * count)) ? size * count : 0;
  }

  // Turns curl's outcome into this layer's answer.
  std::expected<void, HttpFailure> finish(CURLcode rc, const char* error_buffer) {
    if (failure_) return std::unexpected(std::move(*failure_));
    if (rc != CURLE_OK) {
      if (!delivered_ && !final_head_arrived() && (rc == CURLE_OUT_OF_MEMORY || static_cast<int>(rc) == kCurlTooLarge))
        return std::unexpected(HttpFailure{HttpFailure::Kind::kRequest, std::string(kHeadTooLarge)});
      std::string text = *error_buffer != '\0' ? std::string(error_buffer) : std::string(curl_.easy_strerror(rc));
      if (!delivered_ && is_body_error(rc) && final_head_arrived()) {
        // The head arrived whole but the body broke before its first byte.
        if (!deliver_head(*completed_)) return std::unexpected(std::move(*failure_));
        delivered_ = true;
      }
      // A time limit ends the request as a whole, whether or not the body had begun.
      const auto kind =
          delivered_ && rc != CURLE_OPERATION_TIMEDOUT ? HttpFailure::Kind::kBody : HttpFailure::Kind::kRequest;
      return std::unexpected(HttpFailure{kind, std::move(text)});
    }
    if (!delivered_) {
      // curl accepts a reply whose head the server cut short; it has no
      // status to go by, so it is no reply.
      if (!completed_) {
        return std::unexpected(
            HttpFailure{HttpFailure::Kind::kRequest, "The connection closed before the reply's head was complete"});
      }
      // An empty body: the head is all there is.
      if (!deliver_head(*completed_)) return std::unexpected(std::move(*failure_));
    }
    return {};
  }

 private:
  // False stops the transfer: the head has grown too large.
  bool on_header_line(std::string_view raw) {
    if (delivered_) return true;  // trailers of a chunked body
    const std::string_view line = strip_line_ending(raw);
    if (line.starts_with("HTTP/")) {
      // A new reply (after an interim head or a redirect): only its head counts.
      completed_.reset();
      current_ = HttpHead{};
      current_.status = parse_status(line);
      in_head_ = true;
      head_bytes_ = raw.size();
      return true;
    }
    if (!in_head_) return true;
    head_bytes_ += raw.size();
    if (head_bytes_ > kMaxHeadBytes) {
      failure_ = HttpFailure{HttpFailure::Kind::kRequest, std::string(kHeadTooLarge)};
      return false;
    }
    if (line.empty()) {
      in_head_ = false;
      if (current_.status >= 200) completed_ = current_;  // 1xx heads are interim
      return true;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    current_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
    return true;
  }

  bool on_body(std::string_view bytes) {
    if (!delivered_) {
      delivered_ = true;
      if (!deliver_head(completed_ ? *completed_ : current_)) return false;
    }
    decoded_bytes_ += bytes.size();
    if (decoded_bytes_ > kMaxDecodedGrowth * (received_bytes() + static_cast<std::uint64_t>(kReceiveBufferBytes))) {
      failure_ = HttpFailure{HttpFailure::Kind::kBody, std::string(kBodyExpandsTooFar)};
      return false;
    }
    if (auto written = sink_.on_body(bytes); !written) {
      failure_ = HttpFailure{HttpFailure::Kind::kSink, std::move(written.error())};
      return false;
    }
    return true;
  }

  // Hands the head to the sink, or records why not; false stops the transfer.
  bool deliver_head(const HttpHead& head) {
    if (head.status >= 400) {
      const char* effective_url = nullptr;
      curl_.easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective_url);
      failure_ = HttpFailure{HttpFailure::Kind::kRequest, "HTTP status " + std::to_string(head.status) + " for " +
                                                              std::string(effective_url ? effective_url : "")};
      return false;
    }
    if (auto accepted = sink_.on_head(head); !accepted) {
      failure_ = HttpFailure{HttpFailure::Kind::kSink, std::move(accepted.error())};
      return false;
    }
    return true;
  }

  static bool is_followed_redirect(const HttpHead& head) {
    return head.status >= 300 && head.status < 400 && head.header("Location").has_value();
  }

  // The head that carries the body has arrived whole.
  [[nodiscard]] bool final_head_arrived() const { return completed_ && !is_followed_redirect(*completed_); }

  // Body bytes as they came off the connection, before any decoding. curl
  // may count a read only after decoding it, hence one receive buffer of
  // leeway where this is compared with the decoded bytes.
  [[nodiscard]] std::uint64_t received_bytes() const {
    curl_off_t received = 0;
    curl_.easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return received > 0 ? static_cast<std::uint64_t>(received) : 0;
  }

  const CurlApi& curl_;
  CURL* easy_;  // owned by http_get
  HttpSink& sink_;
  HttpHead current_;
  std::optional<HttpHead> completed_;
  bool in_head_ = false;
  std::size_t head_bytes_ = 0;  // of current_, its status line included
  bool delivered_ = false;
  std::uint64_t decoded_bytes_ = 0;
  std::optional<HttpFailure> failure_;
};

}  // namespace

std::optional<std::string_view> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::expected<void, HttpFailure> http_get(const std::string& url, HttpSink& sink) {
  const auto& api = curl_api();
  if (!api) return std::unexpected(HttpFailure{HttpFailure::Kind::kRequest, api.error()});
  const CurlApi& curl = *api;
  EasyHandle easy(curl.easy_init(), EasyDeleter{&curl});
  if (!easy) return std::unexpected(HttpFailure{HttpFailure::Kind::kRequest, "Cannot start an HTTP request"});
  CURL* h = easy.get();

  Transfer transfer(curl, h, sink);
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  const TimeLimits limits = time_limits();
  curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_ms);
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Archives gain nothing from a second compression, so only the identity
  // encoding is asked for; naming it (rather than none) also keeps curl
  // decoding a body that the server encodes anyway.
  curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "identity");
  curl.easy_setopt(h, CURLOPT_USERAGENT, "Kestravon/" KESTRAVON_VERSION);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode rc = curl.easy_perform(h);
  return transfer.finish(rc, error_buffer);
}

}  // namespace kestravon
