#include "scanner/content_probe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/utf8.h"

namespace kestravon {

namespace {

// The length of the sequence that lead begins (1 for bytes that cannot lead one,
// which the validity check then rejects).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// How many bytes at the end of bytes start a sequence that is not complete yet.
std::size_t incomplete_tail(std::string_view bytes) {
  for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead lies further back
    return sequence_length(byte) > k ? k : 0;
  }
  return 0;
}

}  // namespace

bool ContentProbe::starts_with_cfx() const { return head_size_ == 3 && std::memcmp(head_, "CFX", 3) == 0; }

void ContentProbe::take(std::string_view bytes) {
  if (bytes.empty()) return;
  if (length_ < kHeadWindow && !zero_in_head_) {
    std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kHeadWindow - length_));
    zero_in_head_ = std::memchr(bytes.data(), 0, window) != nullptr;
  }
  for (std::size_t i = 0; head_size_ < 3 && i < bytes.size(); ++i) head_[head_size_++] = bytes[i];
  length_ += bytes.size();
  if (!broken_) check(bytes);
}

void ContentProbe::check(std::string_view bytes) {
  if (pending_size_ != 0) {
    // Complete the sequence the previous chunk cut off, and check it alone.
    std::size_t need = sequence_length(static_cast<unsigned char>(pending_[0])) - pending_size_;
    std::size_t add = std::min(need, bytes.size());
    std::memcpy(pending_ + pending_size_, bytes.data(), add);
    pending_size_ += add;
    bytes.remove_prefix(add);
    if (add < need) return;
    broken_ = !is_valid_utf8(std::string_view(pending_, pending_size_));
    pending_size_ = 0;
    if (broken_) return;
  }
  std::size_t tail = incomplete_tail(bytes);
  if (!is_valid_utf8(bytes.substr(0, bytes.size() - tail))) {
    broken_ = true;
    return;
  }
  std::memcpy(pending_, bytes.data() + bytes.size() - tail, tail);
  pending_size_ = tail;
}

}  // namespace kestravon
