// The game's usable colours by serpentine error diffusion in OKLab.
#include <algorithm>
#include <bit>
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
  // The colours that may be chosen for a pixel of colour `own`: those no farther from it than
  // the game colour nearest to it, by more than kReach, so that the dithering mixes only
  // colours around the picture's own colour. Bit n stands for colour n.
  uint64_t Candidates(const Lab& own) const {
    float closest = Distance(own, lab[0]);
    for (size_t n = 1; n < lab.size(); ++n) closest = std::min(closest, Distance(own, lab[n]));
    // The square root is rounded exactly under IEEE arithmetic, alike on every platform.
    const float root = std::sqrt(closest) + kReach;
    const float limit = root * root;
    uint64_t candidates = 0;
    for (size_t n = 0; n < lab.size(); ++n) {
      if (Distance(own, lab[n]) <= limit) candidates |= uint64_t{1} << n;
    }
    return candidates;
  }
  // The candidate nearest to v, the first of equals.
  int Nearest(const Lab& v, uint64_t candidates) const {
    int best = -1;
    float bestDistance = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
      const int n = std::countr_zero(candidates);
      const float d = Distance(v, lab[static_cast<size_t>(n)]);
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

// What the dithering needs of a colour of the picture, worked out once for each colour met: a
// photo repeats its colours, and their OKLab values and candidates cost the most.
struct Met {
  Lab lab;
  uint64_t candidates = 0;
};

class MetColours {
 public:
  explicit MetColours(size_t pixels) {
    int bits = 10;
    while (size_t{1} << bits < pixels * 2) ++bits;
    keys_.assign(size_t{1} << bits, kEmpty);
    met_.resize(keys_.size());
    mask_ = keys_.size() - 1;
    shift_ = 64 - bits;
  }
  // Of a colour laid on black, 0xRRGGBB.
  const Met& Of(uint32_t rgb, const GamePalette& game) {
    size_t i = static_cast<size_t>(uint64_t{rgb} * 0x9E3779B97F4A7C15u >> shift_);
    while (keys_[i] != rgb) {
      if (keys_[i] == kEmpty) {
        keys_[i] = rgb;
        met_[i].lab = ToLab(kLinear8[rgb >> 16], kLinear8[rgb >> 8 & 0xFF], kLinear8[rgb & 0xFF]);
        met_[i].candidates = game.Candidates(met_[i].lab);
        break;
      }
      i = (i + 1) & mask_;
    }
    return met_[i];
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys_;
  std::vector<Met> met_;
  size_t mask_ = 0;
  int shift_ = 0;
};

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
  MetColours colours(out.pixels.size());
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
      const Met& met =
          colours.Of(static_cast<uint32_t>(Source::OnBlack(p, 0) << 16 |
                                           Source::OnBlack(p, 1) << 8 | Source::OnBlack(p, 2)),
                     game);
      const Lab& colour = met.lab;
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
      const int n = game.Nearest(wanted, met.candidates);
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
