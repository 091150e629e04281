// UTF-8 checks and repair for bytes that come from outside (file contents, archive names).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestravon {

// True when bytes is well-formed UTF-8 as a whole (no overlongs, no surrogates,
// nothing above U+10FFFF, no truncated sequence at the end). Fast on ASCII runs.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed sequence starting at p[0] (of left > 0 bytes), or 0
// when it is ill-formed; then *consumed holds the length of its maximal subpart
// (at least 1), the bytes one U+FFFD stands for.
[[nodiscard]] std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left, std::size_t* consumed);

// bytes as UTF-8 text with every ill-formed sequence replaced by U+FFFD, one
// replacement per maximal subpart (the Unicode recommended practice), so
// "\xE2\x82" becomes one U+FFFD and "\xFF\xFF" two. Valid input comes back unchanged.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace kestravon
