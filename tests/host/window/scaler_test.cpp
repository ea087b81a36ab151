// Stretching frames into the window: even rows at fractional factors, exact copies at whole
// ones, and partial redraws that end up exactly like full ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/window/scaler.h"

namespace {

using host::window::Canvas;
using host::window::Frame;
using host::window::Rect;
using host::window::Region;
using host::window::Scaler;

Frame Blank(int w, int h) {
  return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, 0)};
}

void Set(Frame& f, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

uint32_t At(const Canvas& c, int x, int y) {
  return c.pixels[size_t(y) * c.width + x];
}

TEST(Scaler, WholeFactorsCopyEveryPixelExactly) {
  Frame f = Blank(320, 200);
  std::mt19937 random(7);
  for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(random());
  Canvas c{700, 420, {}};
  Scaler scaler;
  scaler.Draw(f, {30, 10, 640, 400}, c);
  for (int y = 0; y < 420; ++y) {
    for (int x = 0; x < 700; ++x) {
      const bool inside = x >= 30 && x < 670 && y >= 10 && y < 410;
      uint32_t expected = 0;
      if (inside) {
        const uint8_t* p = &f.rgb[(size_t((y - 10) / 2) * 320 + (x - 30) / 2) * 3];
        expected = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      }
      ASSERT_EQ(At(c, x, y), expected) << "(" << x << ", " << y << ")";
    }
  }
}

// How many output pixels of a one-pixel-high line of `size` source pixels, drawn `scaling`
// into `out`, mix two source pixels (grey), and whether every source pixel still shows pure.
struct Mixing {
  int mixed = 0;
  bool everyPixelPure = true;
};
Mixing MixingOf(host::Scaling scaling, int size, int out) {
  Frame f = Blank(size, 1);
  for (int x = 0; x < size; x += 2) Set(f, x, 0, 255, 255, 255);  // white, black, white ...
  Canvas c{out, 1, {}};
  Scaler(scaling).Draw(f, {0, 0, out, 1}, c);
  Mixing m;
  std::vector<bool> pure(size, false);
  for (int x = 0; x < out; ++x) {
    const uint32_t p = At(c, x, 0);
    if (p != 0 && p != 0xFFFFFF) {
      ++m.mixed;
    } else {
      // The pure pixel belongs to the source pixel under it.
      pure[std::min<int64_t>(int64_t{x} * size / out, size - 1)] = true;
    }
  }
  for (const bool p : pure) m.everyPixelPure &= p;
  return m;
}

TEST(Scaler, SharpScalingMixesPixelsOnlyWhereTheyMeet) {
  struct Case {
    int size, out;
  };
  // Text rows and columns of 720 x 400 and the 320 x 200 picture into the 1024 x 768 of a
  // 1366 x 768 screen, and some other sizes, growing and shrinking.
  for (const Case c : {Case{720, 1024}, Case{400, 768}, Case{320, 1024}, Case{200, 768},
                       Case{640, 1280}, Case{400, 480}, Case{720, 700}}) {
    const Mixing sharp = MixingOf(host::Scaling::Sharp, c.size, c.out);
    EXPECT_LE(sharp.mixed, c.size - 1) << c.size << " -> " << c.out << ": one grey at most a seam";
    if (c.out >= 2 * c.size) {
      EXPECT_TRUE(sharp.everyPixelPure) << c.size << " -> " << c.out;
    }
    if (c.out % c.size == 0) {
      EXPECT_EQ(sharp.mixed, 0) << c.size << " -> " << c.out;
    }
    const Mixing smooth = MixingOf(host::Scaling::Smooth, c.size, c.out);
    if (c.out > c.size && c.out % c.size != 0) {
      EXPECT_GT(smooth.mixed, sharp.mixed) << c.size << " -> " << c.out << ": smooth blends more";
    }
  }
}

TEST(Scaler, EverySourceRowGetsTheSameHeightAtFractionalFactors) {
  // Text mode in a 640 x 480 picture: 400 rows into 480 (1.2 each); mode 13h at factor 2:
  // 200 rows into 960 (4.8 each).
  struct Case {
    int sourceHeight, outputHeight;
  };
  for (const Case k : {Case{400, 480}, Case{400, 960}, Case{200, 960}, Case{400, 1440}}) {
    const double expected = 255.0 * k.outputHeight / k.sourceHeight;
    for (int row = 0; row < k.sourceHeight; row += 7) {
      Frame f = Blank(1, k.sourceHeight);
      Set(f, 0, row, 255, 255, 255);
      Canvas c{1, k.outputHeight, {}};
      Scaler().Draw(f, {0, 0, 1, k.outputHeight}, c);
      double ink = 0;
      for (int y = 0; y < k.outputHeight; ++y) ink += At(c, 0, y) & 0xFF;
      EXPECT_NEAR(ink, expected, 2.0)
          << k.sourceHeight << " -> " << k.outputHeight << ", row " << row;
    }
  }
}

TEST(Scaler, PartialRedrawsEqualAFullDrawAndCoverOnlyTheChange) {
  const Rect place{0, 40, 1280, 960};
  Frame before = Blank(640, 400);
  for (int x = 0; x < 640; x += 3) Set(before, x, x % 400, 200, 100, 50);
  Canvas incremental{1280, 1040, {}};
  Scaler scaler;
  const Region first = scaler.Draw(before, place, incremental);
  EXPECT_EQ(first, (Region{0, 0, 1280, 1040})) << "the first draw covers everything";
  EXPECT_EQ(scaler.Draw(before, place, incremental), Region{}) << "nothing changed";

  struct Change {
    int x, y;
  };
  Frame after = before;
  for (const Change ch : {Change{0, 0}, Change{639, 399}, Change{320, 201}, Change{17, 133}}) {
    Set(after, ch.x, ch.y, 1, 2, 3);
    const Region r = scaler.Draw(after, place, incremental);
    // Source pixel (x, y) lands on output columns 2x, 2x + 1 and rows 2.4y .. 2.4(y + 1).
    EXPECT_LE(r.x, place.x + ch.x * 2);
    EXPECT_GE(r.x + r.w, place.x + ch.x * 2 + 2);
    EXPECT_LE(r.w, 2) << "only the changed column";
    EXPECT_LE(r.y, place.y + ch.y * 12 / 5);
    EXPECT_GE(r.y + r.h, place.y + ((ch.y + 1) * 12 + 4) / 5);
    EXPECT_LE(r.h, 4) << "only the rows of the changed pixel";
    Canvas full{1280, 1040, {}};
    Scaler().Draw(after, place, full);
    ASSERT_EQ(incremental.pixels, full.pixels) << "after changing (" << ch.x << ", " << ch.y << ")";
    EXPECT_EQ(scaler.Draw(after, place, incremental), Region{}) << "the change is remembered";
  }
}

// The rows a caller names as changed are the only ones compared: a change there is drawn as a
// full draw would draw it, one elsewhere waits for a call that names its rows.
TEST(Scaler, ARowSpanLimitsTheComparisonToItsRows) {
  const Rect place{0, 0, 720, 400};
  Frame frame = Blank(720, 400);
  Canvas canvas{720, 400, {}};
  Scaler scaler;
  scaler.Draw(frame, place, canvas);
  Set(frame, 10, 100, 9, 9, 9);
  const Region inside = scaler.Draw(frame, place, canvas, 96, 112);
  EXPECT_EQ(inside, (Region{10, 100, 1, 1}));
  Canvas full{720, 400, {}};
  Scaler().Draw(frame, place, full);
  EXPECT_EQ(canvas.pixels, full.pixels);

  Set(frame, 20, 300, 9, 9, 9);
  EXPECT_EQ(scaler.Draw(frame, place, canvas, 96, 112), Region{}) << "row 300 is not looked at";
  EXPECT_EQ(scaler.Draw(frame, place, canvas), (Region{20, 300, 1, 1}));
  Scaler().Draw(frame, place, full);
  EXPECT_EQ(canvas.pixels, full.pixels);
}

TEST(Scaler, ANewPlaceOrCanvasRedrawsEverything) {
  Frame f = Blank(320, 200);
  Set(f, 5, 5, 255, 0, 0);
  Scaler scaler;
  Canvas c{640, 480, {}};
  scaler.Draw(f, {0, 0, 640, 480}, c);
  EXPECT_EQ(scaler.Draw(f, {0, 0, 640, 480}, c), Region{});
  c = Canvas{800, 600, std::vector<uint32_t>(800 * 600, 0xFFFFFF)};
  EXPECT_EQ(scaler.Draw(f, {80, 60, 640, 480}, c), (Region{0, 0, 800, 600}));
  EXPECT_EQ(At(c, 0, 0), 0u) << "the bars are black";
  EXPECT_EQ(At(c, 80 + 10, 60 + 12), 0xFF0000u);
  scaler.Reset();
  EXPECT_EQ(scaler.Draw(f, {80, 60, 640, 480}, c), (Region{0, 0, 800, 600}));
}

}  // namespace
