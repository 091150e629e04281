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

// Receives a reply's bytes in order, one piece at a time, for a reply that is
// passed on as it is written instead of being held whole.
class ReplyWriter {
 public:
  virtual ~ReplyWriter() = default;
  virtual void write(std::string_view bytes) = 0;
};

// The pieces a CompactSink hands to its writer: large enough that a write
// costs little, small enough to stay in the cache.
inline constexpr std::size_t kReplyChunkBytes = 64 * 1024;

// Compact JSON written piece by piece, for replies streamed without building a
// value first: straight into out's own storage, or through one buffer of
// chunk bytes that is handed to a writer whenever it fills (a piece longer
// than the buffer goes to the writer as it is). The caller writes the
// structure (keys in the order it wants them); text() escapes as above.
// finish() cuts out to what was written, or hands the writer the rest;
// nothing may touch out before it.
class CompactSink {
 public:
  // expected: a guess of the bytes to come, reserved at once.
  explicit CompactSink(std::string& out, std::size_t expected = 0);
  explicit CompactSink(ReplyWriter& writer, std::size_t chunk = kReplyChunkBytes);
  CompactSink(const CompactSink&) = delete;
  CompactSink& operator=(const CompactSink&) = delete;

  void put(char c) {
    room(1);
    *at_++ = c;
  }
  void put(const char* p, std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n && !make_room(n)) {
      writer_->write(std::string_view(p, n));
      return;
    }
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
  void finish();

 private:
  // For writes of at most 20 bytes, which always fit once the buffer is handed on.
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) (void)make_room(n);
  }
  // Makes room for n more bytes: grows out, or hands the buffer to the
  // writer. false when n bytes do not fit even then (writer only).
  bool make_room(std::size_t n);

  std::string own_;  // the chunk buffer when there is a writer
  std::string& out_;
  ReplyWriter* writer_ = nullptr;
  char* at_;
  char* end_;
};

}  // namespace kestravon
