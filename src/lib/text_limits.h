// The largest text that is diffed line by line or carried whole in a reply.
// Real configuration files stay far below it; a larger one (an archive member
// that inflates to tens of MiB) would cost memory and time out of all
// proportion, so it is answered like a binary file.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestravon {

inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{2} << 20;  // 2 MiB

// The diff's failure for a copy above kMaxTextBytes.
inline constexpr std::string_view kTextTooLargeForDiff = "File too large - cannot display diff (over 2 MiB)";

}  // namespace kestravon
