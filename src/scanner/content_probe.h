// The facts about a file's content that mark an encrypted Lua file: its length,
// a zero byte near the start, a "CFX" start, and whether it is valid UTF-8 as a
// whole. Fed in chunks of any size, so no content has to fit in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestravon {

class ContentProbe {
 public:
  // How many leading bytes the zero-byte test looks at.
  static constexpr std::uint64_t kHeadWindow = 100;

  // Takes the next bytes of the content.
  void take(std::string_view bytes);

  [[nodiscard]] std::uint64_t length() const { return length_; }
  // A zero byte occurs among the first kHeadWindow bytes.
  [[nodiscard]] bool zero_in_head() const { return zero_in_head_; }
  // The content begins with the three bytes "CFX".
  [[nodiscard]] bool starts_with_cfx() const;
  // The bytes taken so far already break UTF-8, whatever follows.
  [[nodiscard]] bool known_invalid_utf8() const { return broken_; }
  // Everything taken is valid UTF-8 as a whole (a sequence cut off at the end is not).
  [[nodiscard]] bool valid_utf8() const { return !broken_ && pending_size_ == 0; }

 private:
  void check(std::string_view bytes);

  std::uint64_t length_ = 0;
  bool zero_in_head_ = false;
  bool broken_ = false;
  char head_[3] = {};
  std::size_t head_size_ = 0;
  char pending_[4] = {};  // the start of a sequence that the last chunk cut off
  std::size_t pending_size_ = 0;
};

}  // namespace kestravon
