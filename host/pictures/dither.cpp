// The game's usable colours by serpentine error diffusion in OKLab.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "gamecolours/gamecolours.h"
#include "host/pictures/convert.h"
#include "host/pictures/linear.h"
#include "host/pictures/oklab.h"

namespace pictures {

namespace {

// How far the error carried to a pixel may move it in each OKLab component, the share of a
// pixel's error passed on to its neighbours, and how much a difference of lightness counts
// against one of hue when a colour is chosen. Measured on photos (CIEDE2000 and SSIM after a
// slight blur, bench/pictures/quality.cpp): passing on most of the error keeps the mean colour
// of an area; the rest, the limit and the weight on lightness keep the picture calm, since the
// eye follows lightness more than hue.
constexpr float kMaxCarried = 0.3f;
constexpr float kPassedOn = 0.875f;
constexpr float kLightness = 1.5f;

constexpr int kColours = 40;

struct GamePalette {
  std::array<int, kColours> index{};
  // Components apart, so that the scans over all colours run several colours at a time.
  std::array<float, kColours> l{}, a{}, b{};
  Lab low{}, high{};  // the box the usable colours span
  GamePalette() {
    size_t n = 0;
    low = {1e9f, 1e9f, 1e9f};
    high = {-1e9f, -1e9f, -1e9f};
    for (int k = gamecolours::kFirst; k <= 255; ++k) {
      if (!gamecolours::Usable(k)) continue;
      index[n] = k;
      const Lab lab = ToLab(kLinear6[gamecolours::Red(k)], kLinear6[gamecolours::Green(k)],
                            kLinear6[gamecolours::Blue(k)]);
      l[n] = lab.l, a[n] = lab.a, b[n] = lab.b;
      low = {std::min(low.l, lab.l), std::min(low.a, lab.a), std::min(low.b, lab.b)};
      high = {std::max(high.l, lab.l), std::max(high.a, lab.a), std::max(high.b, lab.b)};
      ++n;
    }
  }
  // The game colour nearest to `wanted`, lightness weighed by kLightness. Each distance
  // carries its colour's number in its last bits (a distance is never negative, so its bits
  // order as the number does): the least of them is found several at a time, and of colours
  // whose distances differ by less than those bits, the first. The smallest normal float added
  // keeps a distance of 0 from becoming a denormal number, which a processor set to flush
  // denormals would read as 0 and lose the colour's number.
  int Nearest(const Lab& wanted) const {
    std::array<float, kColours> d{};
    for (size_t n = 0; n < kColours; ++n) {
      const float dl = wanted.l - l[n], da = wanted.a - a[n], db = wanted.b - b[n];
      const float distance =
          kLightness * dl * dl + da * da + db * db + std::numeric_limits<float>::min();
      d[n] = FloatOf((BitsOf(distance) & ~kNumberBits) | static_cast<uint32_t>(n));
    }
    std::array<float, 4> m{d[0], d[1], d[2], d[3]};
    for (size_t n = 4; n < kColours; n += 4) {
      for (size_t k = 0; k < 4; ++k) m[k] = std::min(m[k], d[n + k]);
    }
    const float least = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
    return static_cast<int>(BitsOf(least) & kNumberBits);
  }

 private:
  static constexpr uint32_t kNumberBits = 63;
};

const GamePalette& Game() {
  static const GamePalette palette;
  return palette;
}

}  // namespace

void DitherToGame(const Source& source, Indexed& out) {
  const GamePalette& game = Game();
  for (int k = gamecolours::kFirst; k <= 255; ++k) {
    if (!gamecolours::Usable(k)) continue;
    out.palette[k] = {static_cast<uint8_t>(gamecolours::Red(k)),
                      static_cast<uint8_t>(gamecolours::Green(k)),
                      static_cast<uint8_t>(gamecolours::Blue(k))};
  }
  out.background = gamecolours::kBackground;
  const int w = out.width;
  // Errors for this row and the next, one cell of margin on each side.
  std::vector<Lab> here(w + 2), below(w + 2);
  for (int y = 0; y < out.height; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = forward ? i : w - 1 - i;
      const uint8_t* p = source.Pixel(x, y);
      uint8_t& target = out.pixels[static_cast<size_t>(y) * w + x];
      if (p[3] < kOpaque) {
        target = static_cast<uint8_t>(out.background);
        continue;
      }
      const Lab colour = ToLab(kLinear8[Source::OnBlack(p, 0)], kLinear8[Source::OnBlack(p, 1)],
                               kLinear8[Source::OnBlack(p, 2)]);
      // The error carried here is held to a step of each component, and not all of each error
      // is passed on: a flat area then mixes the game colours around it instead of building up
      // error until a far-off colour (cyan in skin, navy in black) is chosen.
      const Lab& carried = here[x + 1];
      auto held = [](float e) { return std::clamp(e, -kMaxCarried, kMaxCarried); };
      // Kept inside the box of the usable colours too, so colours they cannot reach do not
      // pile up error and smear it over the picture.
      const Lab wanted{std::clamp(colour.l + held(carried.l), game.low.l, game.high.l),
                       std::clamp(colour.a + held(carried.a), game.low.a, game.high.a),
                       std::clamp(colour.b + held(carried.b), game.low.b, game.high.b)};
      const int n = game.Nearest(wanted);
      target = static_cast<uint8_t>(game.index[n]);
      const Lab e{wanted.l - game.l[n], wanted.a - game.a[n], wanted.b - game.b[n]};
      auto spread = [&e](Lab& cell, float share) {
        cell.l += e.l * share;
        cell.a += e.a * share;
        cell.b += e.b * share;
      };
      spread(here[x + 1 + step], 7.0f / 16 * kPassedOn);
      spread(below[x + 1 - step], 3.0f / 16 * kPassedOn);
      spread(below[x + 1], 5.0f / 16 * kPassedOn);
      spread(below[x + 1 + step], 1.0f / 16 * kPassedOn);
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), Lab{});
  }
}

}  // namespace pictures
