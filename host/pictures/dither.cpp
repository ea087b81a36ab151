// The game's usable colours by serpentine error diffusion in OKLab.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gamecolours/gamecolours.h"
#include "host/pictures/convert.h"
#include "host/pictures/linear.h"
#include "host/pictures/oklab.h"

namespace pictures {

namespace {

// How far the error carried to a pixel may move it in each OKLab component, the share of a
// pixel's error passed on to its neighbours, and how much farther than the nearest game colour
// a colour chosen for a pixel may lie from the pixel's own colour.
constexpr float kMaxCarried = 0.08f;
constexpr float kPassedOn = 0.75f;
constexpr float kReach = 0.08f;

struct GamePalette {
  std::array<int, 40> index{};
  std::array<Lab, 40> lab{};
  Lab low{}, high{};  // the box the usable colours span
  GamePalette() {
    int n = 0;
    low = {1e9f, 1e9f, 1e9f};
    high = {-1e9f, -1e9f, -1e9f};
    for (int k = gamecolours::kFirst; k <= 255; ++k) {
      if (!gamecolours::Usable(k)) continue;
      index[n] = k;
      lab[n] = ToLab(kLinear6[gamecolours::Red(k)], kLinear6[gamecolours::Green(k)],
                     kLinear6[gamecolours::Blue(k)]);
      low = {std::min(low.l, lab[n].l), std::min(low.a, lab[n].a), std::min(low.b, lab[n].b)};
      high = {std::max(high.l, lab[n].l), std::max(high.a, lab[n].a), std::max(high.b, lab[n].b)};
      ++n;
    }
  }
  // The colour nearest to v among those no farther from `near` than the colour nearest to it
  // by more than kReach: the dithering mixes only colours around the picture's own colour.
  int Nearest(const Lab& v, const Lab& near) const {
    float closest = Distance(near, lab[0]);
    for (size_t n = 1; n < lab.size(); ++n) closest = std::min(closest, Distance(near, lab[n]));
    // The square root is rounded exactly under IEEE arithmetic, alike on every platform.
    const float root = std::sqrt(closest) + kReach;
    const float limit = root * root;
    int best = -1;
    float bestDistance = 0;
    for (int n = 0; n < static_cast<int>(lab.size()); ++n) {
      if (Distance(near, lab[n]) > limit) continue;
      const float d = Distance(v, lab[n]);
      if (best < 0 || d < bestDistance) {
        best = n;
        bestDistance = d;
      }
    }
    return best;
  }
};

const GamePalette& Game() {
  static const GamePalette palette;
  return palette;
}

}  // namespace

void DitherToGame(const Source& source, Indexed& out) {
  const GamePalette& game = Game();
  const auto& linear = kLinear8;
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
      const Lab colour = ToLab(linear[Source::OnBlack(p, 0)], linear[Source::OnBlack(p, 1)],
                               linear[Source::OnBlack(p, 2)]);
      // The error carried here is held to a small step of each component, and only part of
      // each error is passed on: a flat area then mixes the game colours nearest to it instead
      // of building up error until a far-off colour (cyan in skin, navy in black) is chosen.
      const Lab& carried = here[x + 1];
      auto held = [](float e) { return std::clamp(e, -kMaxCarried, kMaxCarried); };
      // Kept inside the box of the usable colours too, so colours they cannot reach do not
      // pile up error and smear it over the picture.
      const Lab wanted{std::clamp(colour.l + held(carried.l), game.low.l, game.high.l),
                       std::clamp(colour.a + held(carried.a), game.low.a, game.high.a),
                       std::clamp(colour.b + held(carried.b), game.low.b, game.high.b)};
      const int n = game.Nearest(wanted, colour);
      target = static_cast<uint8_t>(game.index[n]);
      const Lab e{wanted.l - game.lab[n].l, wanted.a - game.lab[n].a, wanted.b - game.lab[n].b};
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
