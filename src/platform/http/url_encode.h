// Percent-encoding of values placed into an address, so that a value can
// never add path segments, query parameters or a fragment.
#pragma once

#include <string>
#include <string_view>

namespace kestravon {

// text as one path segment: every byte but letters, digits, "-", ".", "_"
// and "~" becomes %XX. A segment of only dots ("." or "..") is encoded whole,
// so that it is not taken as a step up or a step in place.
std::string encode_path_segment(std::string_view text);

// text as one query value: every byte but letters, digits, "-", ".", "_" and
// "~" becomes %XX (a space too, as %20).
std::string encode_query_value(std::string_view text);

}  // namespace kestravon
