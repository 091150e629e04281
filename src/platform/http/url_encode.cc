/*
 * Both functions run text through one byte loop that keeps unreserved bytes and writes every other
 * byte as "%" plus two upper-case hex digits; a path segment also escapes its dots, but only when
 * it is exactly "." or "..".
 */
#include "platform/http/url_encode.h"

namespace kestravon {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

std::string encode(std::string_view text, bool escape_dots) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c) && !(escape_dots && c == '.')) {
      out += ch;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

}  // namespace

std::string encode_path_segment(std::string_view text) {
  // Only a whole dot segment counts: "a..b" stays as it is, while ".." becomes "%2E%2E".
  const bool dot_segment = text == "." || text == "..";
  return encode(text, dot_segment);
}

std::string encode_query_value(std::string_view text) { return encode(text, false); }

}  // namespace kestravon
