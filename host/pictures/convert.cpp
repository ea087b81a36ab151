// Choosing a picture's colours: the game's usable colours by serpentine error diffusion in
// OKLab, or up to 255 colours of the picture's own by median cut.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gamecolours/gamecolours.h"
#include "host/pictures/linear.h"
#include "host/pictures/pictures.h"

namespace pictures {

namespace {

constexpr int kOpaque = 128;  // alpha from which a pixel counts as part of the picture

// ---- Colour spaces ----

struct Lab {
  float l = 0, a = 0, b = 0;
};

// The cube root by Newton's steps from a power of two near it: only the basic operations, which
// IEEE arithmetic rounds alike everywhere, so the result does not hang on a platform's libm.
double Cbrt(double x) {
  if (x <= 0) return 0;
  int exponent = 0;
  std::frexp(x, &exponent);
  const int third = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
  double y = std::ldexp(1.0, third);
  for (int step = 0; step < 8; ++step) y -= (y * y * y - x) / (3 * y * y);
  return y;
}

// Linear sRGB to OKLab.
Lab ToLab(double r, double g, double b) {
  const double l = Cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = Cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = Cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
          static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
          static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

float Distance(const Lab& x, const Lab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// What the picture's rectangle covers on the screen, and where it starts in the source.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;  // on the screen
  int sourceX = 0, sourceY = 0;
};

Placement Place(int width, int height) {
  Placement p;
  const int left = (kScreenWidth - width) / 2;
  const int top = (kScreenHeight - height) / 2;
  p.left = std::max(left, 0);
  p.top = std::max(top, 0);
  p.sourceX = p.left - left;
  p.sourceY = p.top - top;
  p.width = std::min(width, kScreenWidth);
  p.height = std::min(height, kScreenHeight);
  return p;
}

struct Source {
  std::span<const uint8_t> rgba;
  int width = 0;
  Placement at;
  const uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<size_t>(y + at.sourceY) * width + x + at.sourceX) * 4];
  }
  // A component laid on black, 0..255.
  static int OnBlack(const uint8_t* p, int c) { return (p[c] * p[3] + 127) / 255; }
};

// ---- The game's colours ----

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

// ---- The picture's own colours ----

constexpr int kOwnColours = 255;  // entries 1..255; 0 is the background

int Six(int eight) {
  return (eight * 63 + 127) / 255;
}
uint32_t Key(int r, int g, int b) {
  return static_cast<uint32_t>(r << 12 | g << 6 | b);
}
int Channel(uint32_t key, int c) {
  return static_cast<int>(key >> (12 - 6 * c)) & 63;
}

struct Bin {
  uint32_t key;
  uint32_t count;
};

struct Box {
  size_t begin, end;  // bins[begin, end)
  uint64_t count = 0;
  int widest = 0;  // channel with the largest range
  int range = 0;   // that range
};

Box Measure(const std::vector<Bin>& bins, size_t begin, size_t end) {
  Box box{begin, end};
  int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.count += bins[i].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], Channel(bins[i].key, c));
      hi[c] = std::max(hi[c], Channel(bins[i].key, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) {
      box.range = hi[c] - lo[c];
      box.widest = c;
    }
  }
  return box;
}

// Median cut: the box with the most pixels times range is split at its weighted median along
// its widest channel until there are enough boxes or none can be split.
std::vector<uint32_t> OwnColours(std::vector<Bin> bins) {
  std::vector<uint32_t> colours;
  if (bins.size() <= kOwnColours) {
    for (const Bin& bin : bins) colours.push_back(bin.key);
    return colours;
  }
  std::vector<Box> boxes{Measure(bins, 0, bins.size())};
  while (boxes.size() < kOwnColours) {
    size_t pick = boxes.size();
    uint64_t best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const uint64_t weight = boxes[i].count * static_cast<uint64_t>(boxes[i].range);
      if (boxes[i].range > 0 && weight > best) {
        best = weight;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    const int c = box.widest;
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin),
              bins.begin() + static_cast<std::ptrdiff_t>(box.end), [c](const Bin& x, const Bin& y) {
                const int cx = Channel(x.key, c), cy = Channel(y.key, c);
                return cx != cy ? cx < cy : x.key < y.key;
              });
    uint64_t seen = 0;
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += bins[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    boxes[pick] = Measure(bins, box.begin, cut);
    boxes.push_back(Measure(bins, cut, box.end));
  }
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t{bins[i].count} * Channel(bins[i].key, c);
    }
    int mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<int>((sum[c] + box.count / 2) / box.count);
    colours.push_back(Key(mean[0], mean[1], mean[2]));
  }
  return colours;
}

void QuantiseOwn(const Source& source, Indexed& out) {
  out.background = 0;
  std::vector<uint32_t> histogram(1 << 18, 0);
  auto keyOf = [](const uint8_t* p) {
    return Key(Six(Source::OnBlack(p, 0)), Six(Source::OnBlack(p, 1)), Six(Source::OnBlack(p, 2)));
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = source.Pixel(x, y);
      if (p[3] >= kOpaque) ++histogram[keyOf(p)];
    }
  }
  std::vector<Bin> bins;
  for (uint32_t key = 0; key < histogram.size(); ++key) {
    if (histogram[key] > 0) bins.push_back({key, histogram[key]});
  }
  const std::vector<uint32_t> colours = OwnColours(std::move(bins));
  for (size_t n = 0; n < colours.size(); ++n) {
    for (int c = 0; c < 3; ++c) {
      out.palette[n + 1][c] = static_cast<uint8_t>(Channel(colours[n], c));
    }
  }
  // Nearest of the picture's colours for every colour met, worked out once.
  std::vector<int16_t> nearest(histogram.size(), -1);
  auto lookup = [&](uint32_t key) {
    if (nearest[key] >= 0) return nearest[key];
    int best = 1;
    int bestDistance = 1 << 30;
    for (size_t n = 0; n < colours.size(); ++n) {
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        const int diff = Channel(key, c) - Channel(colours[n], c);
        d += diff * diff;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(n) + 1;
      }
    }
    nearest[key] = static_cast<int16_t>(best);
    return nearest[key];
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = source.Pixel(x, y);
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          p[3] >= kOpaque ? static_cast<uint8_t>(lookup(keyOf(p))) : 0;
    }
  }
}

}  // namespace

std::vector<uint8_t> Indexed::Screen() const {
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, static_cast<uint8_t>(background));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      screen[static_cast<size_t>(top + y) * kScreenWidth + left + x] =
          pixels[static_cast<size_t>(y) * width + x];
    }
  }
  return screen;
}

Indexed Convert(std::span<const uint8_t> rgba, int width, int height, Mode mode) {
  Indexed out;
  out.background = mode == Mode::Game ? gamecolours::kBackground : 0;
  if (width <= 0 || height <= 0 ||
      rgba.size() / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
    return out;
  }
  const Placement at = Place(width, height);
  out.left = at.left;
  out.top = at.top;
  out.width = at.width;
  out.height = at.height;
  out.pixels.assign(static_cast<size_t>(at.width) * at.height, 0);
  const Source source{rgba, width, at};
  if (mode == Mode::Game) {
    DitherToGame(source, out);
  } else {
    QuantiseOwn(source, out);
  }
  return out;
}

}  // namespace pictures
