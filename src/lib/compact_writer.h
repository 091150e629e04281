// The compact JSON text of a value, byte for byte what nlohmann's
// dump(-1, ' ', false, replace) writes, at memory speed: plain runs of a string
// are copied whole, and everything goes into one output buffer sized ahead.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestravon {

// Appends the compact form of j to out.
void append_compact(std::string& out, const nlohmann::json& j);
void append_compact(std::string& out, const nlohmann::ordered_json& j);

// Appends text as one JSON string; invalid UTF-8 becomes U+FFFD, one for each
// invalid byte or cut-off sequence.
void append_json_string(std::string& out, std::string_view text);

// Compact JSON written piece by piece straight into out's own storage, for
// replies streamed without building a value first. The caller writes the
// structure (keys in the order it wants them); text() escapes as above.
// finish() cuts out to what was written; nothing may touch out before it.
class CompactSink {
 public:
  // expected: a guess of the bytes to come, reserved at once.
  explicit CompactSink(std::string& out, std::size_t expected = 0);
  CompactSink(const CompactSink&) = delete;
  CompactSink& operator=(const CompactSink&) = delete;

  void put(char c) {
    room(1);
    *at_++ = c;
  }
  void put(const char* p, std::size_t n) {
    room(n);
    std::memcpy(at_, p, n);
    at_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  // One JSON string: quotes, escapes, U+FFFD for invalid UTF-8.
  void text(std::string_view s);
  void number(std::uint64_t n) {
    room(20);
    at_ = std::to_chars(at_, end_, n).ptr;
  }
  void number(std::int64_t n) {
    room(20);
    at_ = std::to_chars(at_, end_, n).ptr;
  }
  void finish() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

 private:
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
  }
  void grow(std::size_t n);

  std::string& out_;
  char* at_;
  char* end_;
};

}  // namespace kestravon
