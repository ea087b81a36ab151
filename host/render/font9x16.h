// The VGA-like text font of the window (code page 437, 9 x 16 pixels a character, as a VGA
// shows its 720 x 400 text screen).
#pragma once

#include <array>
#include <cstdint>

namespace host::window {

inline constexpr int kVgaGlyphWidth = 9;

// Pixel rows of each character, top row first, bit 8 the leftmost pixel.
extern const std::array<std::array<uint16_t, 16>, 256> kFont9x16;

}  // namespace host::window
