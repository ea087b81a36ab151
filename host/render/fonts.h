// The text-mode fonts of the window and the page: code page 437 in cells 16 pixels high, 8
// pixels wide, or 9 as a VGA shows its 720 x 400 text screen.
#pragma once

#include <array>
#include <cstdint>

namespace host::window {

enum class TextFont { Narrow8x16, Vga9x16 };

inline constexpr int kGlyphHeight = 16;

// Pixel rows of each character, top row first; the leftmost pixel is the bit of the cell's
// width less one (bit 7 of the narrow font, bit 8 of the VGA's).
template <typename Row>
using FontTable = std::array<std::array<Row, kGlyphHeight>, 256>;
// Declarations only, each defined once in its own source file (the page's clang-tidy takes
// them for definitions here).
extern const FontTable<uint8_t> kFont8x16;   // NOLINT(bugprone-dynamic-static-initializers)
extern const FontTable<uint16_t> kFont9x16;  // NOLINT(bugprone-dynamic-static-initializers)

constexpr int GlyphWidth(TextFont font) {
  return font == TextFont::Vga9x16 ? 9 : 8;
}

// Row `y` of character `ch`, bit GlyphWidth(font) - 1 the leftmost pixel.
inline unsigned GlyphRow(TextFont font, uint8_t ch, int y) {
  return font == TextFont::Vga9x16 ? kFont9x16[ch][y] : kFont8x16[ch][y];
}

inline bool GlyphPixel(TextFont font, uint8_t ch, int x, int y) {
  return (GlyphRow(font, ch, y) >> (GlyphWidth(font) - 1 - x) & 1u) != 0;
}

}  // namespace host::window
