// The default window icon, rendered at build time from config/icons/kestravon.svg
// (rsvg-convert, then tools/make_icons).
#pragma once

#include <span>

namespace kestravon {

// 32 x 32 pixels, 8-bit RGBA, rows top to bottom: 4,096 bytes.
std::span<const unsigned char> window_icon_rgba();

inline constexpr int kWindowIconSize = 32;

}  // namespace kestravon
