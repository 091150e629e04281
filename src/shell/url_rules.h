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

// True when `url` holds a C0 control character (NUL, tab, CR, LF ...) or DEL.
bool holds_control_character(std::string_view url);

// True when `url` holds no control character and matches one of `patterns`.
// A control character is refused before any pattern is tried: a NUL would
// cut the address handed to the system, a line break or tab would split it.
bool opener_allows(std::span<const std::string_view> patterns, std::string_view url);

// The message of a refused opener request.
std::string opener_refusal(std::string_view url);

}  // namespace kestravon
