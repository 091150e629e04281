// Full Unicode lower-casing of UTF-8 text (root locale): "İ" becomes "i̇", a final
// sigma becomes "ς". ASCII-only text takes a fast path that never reaches ICU.
#pragma once

#include <string>
#include <string_view>

namespace kestravon {

// text lower-cased with the full (not simple) Unicode mappings of the root locale.
// Ill-formed UTF-8 sequences are copied through unchanged.
[[nodiscard]] std::string to_lower_full(std::string_view text);
// The same into out, whose storage is reused: for loops over many names.
void to_lower_full(std::string_view text, std::string& out);

// to_lower_full(text).ends_with(suffix), and to_lower_full(text) == suffix, for
// a lower-case ASCII suffix. When text ends in ASCII, only that end is looked
// at: lower-casing maps ASCII to itself, and what comes before it to text of its own.
[[nodiscard]] bool lower_case_ends_with(std::string_view text, std::string_view suffix);
[[nodiscard]] bool lower_case_equals(std::string_view text, std::string_view suffix);

}  // namespace kestravon
