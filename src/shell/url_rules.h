// Which addresses belong to the application, and which the opener may open.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestravon {

// True for kestravon://app/... (and the bare origin): the only addresses a
// frame of the window may navigate to.
bool is_app_url(std::string_view uri);

// Glob match where '*' stands for any run of characters (none included) and
// every other character matches itself, case-sensitively.
bool matches_url_pattern(std::string_view url, std::string_view pattern);

// True when `url` matches one of `patterns`.
bool opener_allows(std::span<const std::string_view> patterns, std::string_view url);

// The message of a refused opener request.
std::string opener_refusal(std::string_view url);

}  // namespace kestravon
