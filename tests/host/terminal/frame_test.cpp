// Finding the exclusive-or selection frame on the graphics screen.
#include "host/terminal/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::terminal {
namespace {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200);
  Dac dac{};
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * 320 + x)]; }
  // What the program does: every pixel under the outline exclusive-ored with 15.
  void Frame(int x, int y) {
    for (int i = 0; i < kFrameWidth; ++i) {
      At(x + i, y) ^= 15;
      At(x + i, y + kFrameHeight - 1) ^= 15;
    }
    for (int j = 1; j < kFrameHeight - 1; ++j) {
      At(x, y + j) ^= 15;
      At(x + kFrameWidth - 1, y + j) ^= 15;
    }
  }
};

// A sky that darkens row by row through 200 close colours: exclusive-or with 15 moves a
// pixel only a few steps along it, less than one step in some rows.
Screen Sky() {
  Screen s;
  for (int i = 0; i < 200; ++i) {
    s.dac[static_cast<size_t>(i)] = {static_cast<uint8_t>(10 + i * 15 / 199),
                                     static_cast<uint8_t>(22 + i * 25 / 199),
                                     static_cast<uint8_t>(50 + i * 13 / 199)};
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) s.At(x, y) = static_cast<uint8_t>(y);
  }
  return s;
}

// The sky with a shaded disc on it, the way a portrait sits in a picture.
Screen Face() {
  Screen s = Sky();
  for (int i = 0; i < 32; ++i) {
    s.dac[static_cast<size_t>(224 + i)] = {static_cast<uint8_t>(15 + i),
                                           static_cast<uint8_t>(10 + i),
                                           static_cast<uint8_t>(8 + i / 2)};
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160, dy = y - 100;
      if (dx * dx + dy * dy < 40 * 40) s.At(x, y) = static_cast<uint8_t>(224 + (dx + 40) * 31 / 80);
    }
  }
  return s;
}

Screen Flat() {
  Screen s;
  s.dac[7] = {32, 32, 32};
  s.dac[8] = {63, 63, 0};
  for (auto& p : s.pixels) p = 7;
  return s;
}

// Every pixel its own colour from a fixed scramble: no neighbour says anything of another.
Screen Noise() {
  Screen s;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (auto& c : s.dac)
    c = {static_cast<uint8_t>(next() & 63), static_cast<uint8_t>(next() & 63),
         static_cast<uint8_t>(next() & 63)};
  for (auto& p : s.pixels) p = next();
  return s;
}

TEST(FindFrame, WhereverTheFrameIs) {
  struct Case {
    const char* picture;
    Screen (*make)();
    FramePosition at;
  };
  const std::vector<Case> cases = {
      {"sky", Sky, {0, 0}},
      {"sky", Sky, {249, 146}},
      {"sky", Sky, {101, 61}},
      // Rows whose colour moves by one step only, at the top and at the bottom edge.
      {"sky", Sky, {30, 7}},
      {"sky", Sky, {30, 8 - 53 + 64}},
      {"sky", Sky, {200, 120}},
      {"flat", Flat, {0, 0}},
      {"flat", Flat, {101, 61}},
      {"flat", Flat, {249, 146}},
      {"face", Face, {125, 73}},
      {"face", Face, {140, 90}},
      {"face", Face, {10, 10}},
  };
  for (const Case& c : cases) {
    Screen s = c.make();
    s.Frame(c.at.x, c.at.y);
    const auto found = FindFrame(s.pixels, s.dac);
    ASSERT_TRUE(found.has_value()) << c.picture << " at " << c.at.x << "," << c.at.y;
    EXPECT_EQ(*found, c.at) << c.picture << ": found at " << found->x << "," << found->y;
  }
}

TEST(FindFrame, NoFrameNoPlace) {
  struct Case {
    const char* picture;
    Screen (*make)();
  };
  for (const Case& c :
       {Case{"sky", Sky}, Case{"flat", Flat}, Case{"face", Face}, Case{"noise", Noise}}) {
    const Screen s = c.make();
    EXPECT_FALSE(FindFrame(s.pixels, s.dac).has_value()) << c.picture;
  }
  // A filled block exclusive-ored is no outline.
  Screen s = Flat();
  for (int y = 50; y < 104; ++y) {
    for (int x = 50; x < 121; ++x) s.At(x, y) ^= 15;
  }
  EXPECT_FALSE(FindFrame(s.pixels, s.dac).has_value()) << "a filled block";
}

TEST(FindFrame, NeverTheWrongPlace) {
  // On noise the frame cannot always be told apart; when a place is given, it is the right one.
  for (const FramePosition at :
       {FramePosition{0, 0}, FramePosition{101, 61}, FramePosition{249, 146}}) {
    Screen s = Noise();
    s.Frame(at.x, at.y);
    const auto found = FindFrame(s.pixels, s.dac);
    if (found) {
      EXPECT_EQ(*found, at);
    }
  }
}

}  // namespace
}  // namespace host::terminal
