// The game's colours: palette entries 207..255 as the game loads them, 6-bit components packed
// as red + 256 * green + 65536 * blue. A leaf of its own, shared by the program's conversion
// and the picture bridge of the host; it includes nothing of the project.
#pragma once

#include <array>
#include <cstdint>

namespace gamecolours {

inline constexpr int kFirst = 207;
inline constexpr int kCount = 49;

// Indices kFirst..255 in order.
inline constexpr std::array<int32_t, kCount> kValues = {
    16191,   197379,  460551,  723723,  986895,  1250067, 1513239, 1776411, 2039583, 2302755,
    2565927, 2829099, 3092271, 3355443, 3618615, 3881787, 4144959, 1511680, 1840898, 2235654,
    2630668, 2960146, 3354906, 3749923, 4144942, 593427,  791321,  1054752, 1252647, 1516078,
    1779509, 2305592, 3095102, 3903,    6975,    10047,   13119,   16180,   16158,   802560,
    1916672, 3096320, 4144384, 2752512, 3932160, 1441792, 16128,   7680,    1326868};

// The entries a pilot picture may use: 207..214 and 224..255 (the grey ramp 215..223 belongs
// to the palette but not to pictures).
constexpr bool Usable(int index) {
  return (index >= 207 && index <= 214) || (index >= 224 && index <= 255);
}

// The darkest usable colour, the background of a picture made for the game.
inline constexpr int kBackground = 208;

// The colour value of an index, 0 (black) outside kFirst..255.
constexpr int32_t Value(int index) {
  return index >= kFirst && index <= 255 ? kValues[index - kFirst] : 0;
}
constexpr int Red(int index) {
  return Value(index) % 256;
}
constexpr int Green(int index) {
  return Value(index) / 256 % 256;
}
constexpr int Blue(int index) {
  return Value(index) / 65536;
}

}  // namespace gamecolours
