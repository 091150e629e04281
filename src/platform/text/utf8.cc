/*
 * Validates and repairs UTF-8 text. Both public functions skip ASCII runs with ascii_prefix and
 * pass each non-ASCII lead byte to utf8_sequence_length. That function either accepts a whole
 * sequence or reports how many bytes make up the ill-formed part. lossy_utf8 runs is_valid_utf8
 * first, so valid input is copied once without being rebuilt. Only otherwise does it walk the
 * bytes again, appending kReplacement once per ill-formed part.
 */
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace kestravon {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of leading ASCII in [p, p + n), eight at a time.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // Any byte with its top bit set ends the word scan, and the byte loop below then finds exactly
    // where. For example, a word whose fourth byte is non-ASCII yields i + 3.
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

// Ranges follow the table of well-formed UTF-8 byte sequences.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left, std::size_t* consumed) {
  const unsigned char b0 = p[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    // The narrowed second-byte bounds for 0xE0 and 0xED, and for 0xF0 and 0xF4 below, reject
    // overlong forms, surrogates and values above the maximum, as the header promises.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *consumed = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    // Running out of input counts as ill-formed. For E2 82 at the end, the loop stops at i = 2 and
    // consumed is 2, so one replacement covers both bytes.
    if (i >= left) break;
    const unsigned char b = p[i];
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (i == need) return need;
  *consumed = i;
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i += ascii_prefix(p + i, n - i);
    if (i == n) break;
    std::size_t consumed = 0;
    const std::size_t len = utf8_sequence_length(p + i, n - i, &consumed);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string out;
  // The headroom allows for kReplacement being longer than the single ill-formed byte it may stand
  // for.
  out.reserve(n + 8);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = ascii_prefix(p + i, n - i);
    out.append(bytes.data() + i, run);
    i += run;
    if (i == n) break;
    std::size_t consumed = 0;
    const std::size_t len = utf8_sequence_length(p + i, n - i, &consumed);
    if (len == 0) {
      out.append(kReplacement);
      i += consumed;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace kestravon
