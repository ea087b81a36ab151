// The PC's text colours as a terminal shows them: attribute byte -> palette register -> 6-bit
// EGA colour -> the terminal's own colour numbers.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace host::terminal {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A 6-bit EGA colour rgbRGB: the upper-case bits give two thirds of a channel, the lower-case
// bits one third.
constexpr Rgb EgaRgb(uint8_t ega) {
  auto channel = [ega](int primary, int secondary) {
    return static_cast<uint8_t>(((ega >> primary) & 1) * 0xAA + ((ega >> secondary) & 1) * 0x55);
  };
  return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

// 6-bit DAC value to 8 bits.
constexpr uint8_t Dac8(uint8_t v) {
  return static_cast<uint8_t>((v & 63) * 255 / 63);
}

// What the palette registers hold after a mode set.
inline constexpr std::array<uint8_t, 16> kDefaultEgaPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                               56, 57, 58, 59, 60, 61, 62, 63};

// Colour number in a terminal with `colors` colours (8, 16, 88, 256 or more). The sixteen
// standard colours go to the terminal's own sixteen (so its theme applies); other colours to
// the nearest entry of the 256-colour cube and grey ramp, or of the sixteen.
int TerminalColor(uint8_t ega, int colors);

// The nearest colour of the 256-colour cube and grey ramp (16..255).
int Nearest256(Rgb want);

// The nearest of the PC's first `count` (8 or 16) colours, as a terminal colour number.
int NearestAnsi(Rgb want, int count);

struct CellStyle {
  int foreground = 7, background = 0;  // terminal colour numbers
  bool bold = false;                   // the bright half of eight colours
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// How a cell with this attribute looks with the palette and blink switch of `video`.
CellStyle StyleOf(uint8_t attribute, const pc::VideoState& video, int colors);

}  // namespace host::terminal
