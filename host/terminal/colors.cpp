// Attribute bytes and EGA colours to terminal colour numbers.
#include "host/terminal/colors.h"

#include <cstdlib>

namespace host::terminal {
namespace {

// PC colour order has blue in bit 0 and red in bit 2; terminals the other way round.
constexpr int PcToAnsi(int i) {
  // Bits 0 and 2 trade places while bits 1 and 3 stay: PC 1 (blue) becomes 4, PC 6 becomes 3.
  return (i & 8) | ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2);
}

// Squared distance, at most 3 * 255 * 255; callers only compare results, so no root is needed.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The sixteen colours in terminal order, 0..15.
int Nearest16(uint8_t ega) {
  ega &= 63;
  // An exact palette match wins before distances are tried, so a standard colour keeps its own
  // number.
  for (int i = 0; i < 16; ++i) {
    if (kDefaultEgaPalette[static_cast<size_t>(i)] == ega) return PcToAnsi(i);
  }
  // Ties keep the lower index. EGA 6 is (170,170,0); entry 6 of the palette, EGA 20, is (170,85,0)
  // and nearest at 85 * 85 = 7225, so the result is PcToAnsi(6) = 3.
  const Rgb want = EgaRgb(ega);
  int best = 0, bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const int d = Distance(want, EgaRgb(kDefaultEgaPalette[static_cast<size_t>(i)]));
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return PcToAnsi(best);
}

bool IsStandard(uint8_t ega) {
  for (uint8_t v : kDefaultEgaPalette) {
    if (v == (ega & 63)) return true;
  }
  return false;
}

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Index 0..5 of the closest cube level, the lower one on a tie: 85 gives 1 (level 95), 170 gives 3
// (level 175).
int NearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[static_cast<size_t>(i)] - v) <
        std::abs(kCubeLevels[static_cast<size_t>(best)] - v)) {
      best = i;
    }
  }
  return best;
}

}  // namespace

int Nearest256(Rgb want) {
  const int r = NearestLevel(want.r), g = NearestLevel(want.g), b = NearestLevel(want.b);
  const Rgb cube{static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(r)]),
                 static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(g)]),
                 static_cast<uint8_t>(kCubeLevels[static_cast<size_t>(b)])};
  // (170,170,0) has levels 3, 3, 0 and gives 16 + 108 + 18 = 142.
  int best = 16 + 36 * r + 6 * g + b;
  int bestDistance = Distance(want, cube);
  for (int i = 0; i < 24; ++i) {
    const auto level = static_cast<uint8_t>(8 + 10 * i);
    const int d = Distance(want, {level, level, level});
    // A grey must be strictly closer than the cube entry. For (85,85,85) the cube offers 95 at
    // distance 300, the ramp 88 at 27, so 240 is returned.
    if (d < bestDistance) {
      best = 232 + i;
      bestDistance = d;
    }
  }
  return best;
}

int NearestAnsi(Rgb want, int count) {
  int best = 0, bestDistance = -1;
  for (int i = 0; i < count && i < 16; ++i) {
    const int d = Distance(want, EgaRgb(kDefaultEgaPalette[static_cast<size_t>(i)]));
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return PcToAnsi(best);
}

int TerminalColor(uint8_t ega, int colors) {
  if (colors >= 256 && !IsStandard(ega)) return Nearest256(EgaRgb(ega & 63));
  const int c = Nearest16(ega);
  // With eight colours the bright bit is dropped here; StyleOf brings it back as bold.
  return colors >= 16 ? c : c & 7;
}

CellStyle StyleOf(uint8_t attribute, const pc::VideoState& video, int colors) {
  const int fore = attribute & 15;
  // With blink on, bit 7 of the attribute means blinking and only three bits are left for the
  // background: 0x9E is background 1 blinking, or background 9 with blink off.
  const int back = video.blink ? (attribute >> 4) & 7 : (attribute >> 4) & 15;
  const uint8_t foreEga = video.attributePalette[static_cast<size_t>(fore)];
  const uint8_t backEga = video.attributePalette[static_cast<size_t>(back)];
  CellStyle s;
  s.foreground = TerminalColor(foreEga, colors);
  s.background = TerminalColor(backEga, colors);
  s.blink = video.blink && (attribute & 0x80) != 0;
  s.bold = colors < 16 && Nearest16(foreEga) >= 8;
  return s;
}

}  // namespace host::terminal
