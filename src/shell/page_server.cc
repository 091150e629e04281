#include "shell/page_server.h"

namespace kestravon {
namespace {

// Any non-hex character gives -1, which makes percent_decode keep the whole escape literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoding; a malformed escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%', so "a%2" stays "a%2", while "%41" becomes "A" and both
    // digits are skipped.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::expected<PageResponse, PageFailure> serve_page_request(const AppContext& ctx, std::string_view uri) {
  if (uri != kAppOrigin && !uri.starts_with(kAppUrlPrefix)) {
    return std::unexpected(PageFailure{PageError::kUnknownHost, "Unknown address " + std::string(uri)});
  }
  std::string_view path = uri.substr(kAppOrigin.size());
  // With neither character present, find_first_of gives npos, and substr(0, npos) keeps the whole
  // path.
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded = percent_decode(path);
  // The empty case is the bare origin with nothing after it.
  if (decoded.empty() || decoded == "/") decoded = std::string(ctx.window->start_page);

  const AssetFile* file = find_asset(ctx.assets, decoded);
  if (file == nullptr) {
    return std::unexpected(PageFailure{PageError::kNotFound, "Not found: " + decoded});
  }
  auto bytes = decode_asset(*file);
  if (!bytes) return std::unexpected(PageFailure{PageError::kDamaged, bytes.error()});

  PageResponse response;
  response.content_type = content_type_for(decoded);
  response.body = std::move(*bytes);
  // A prefix test, so any content type that begins with text/html gets the policy.
  if (response.content_type.starts_with("text/html")) response.security_policy = ctx.security_policy;
  return response;
}

}  // namespace kestravon
