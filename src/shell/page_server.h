// Answers the web view's requests for kestravon://app/... from the embedded
// page. Only the host "app" exists; nothing is read from disk.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/app_context.h"

namespace kestravon {

struct PageResponse {
  std::string content_type;
  std::string body;
  // The page's security policy, sent as Content-Security-Policy with every
  // HTML document; empty for other files.
  std::string security_policy;
};

enum class PageError { kUnknownHost, kNotFound, kDamaged };

struct PageFailure {
  PageError error;
  std::string message;
};

// The file for `uri` ("kestravon://app/assets/x.js?v=1"); "/" serves the start
// page. Query and fragment are ignored; %XX escapes in the path are decoded.
[[nodiscard]] std::expected<PageResponse, PageFailure> serve_page_request(const AppContext& ctx, std::string_view uri);

}  // namespace kestravon
