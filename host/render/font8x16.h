// The text-mode font of the window (code page 437, 8 x 16 pixels a character).
#pragma once

#include <array>
#include <cstdint>

namespace host::window {

inline constexpr int kGlyphWidth = 8, kGlyphHeight = 16;

// Pixel rows of each character, top row first, bit 7 the leftmost pixel.
extern const std::array<std::array<uint8_t, kGlyphHeight>, 256> kFont8x16;

}  // namespace host::window
