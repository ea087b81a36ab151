// Attribute bytes and EGA colours to the colours a terminal has.
#include "host/terminal/colors.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::terminal {
namespace {

TEST(Colors, EgaColoursToRgb) {
  struct Row {
    uint8_t ega;
    Rgb rgb;
  };
  const std::vector<Row> rows = {
      {0, {0, 0, 0}},           {1, {0, 0, 0xAA}},        {4, {0xAA, 0, 0}},
      {20, {0xAA, 0x55, 0}},    {7, {0xAA, 0xAA, 0xAA}},  {56, {0x55, 0x55, 0x55}},
      {57, {0x55, 0x55, 0xFF}}, {63, {0xFF, 0xFF, 0xFF}}, {0x2A, {0x55, 0xAA, 0x55}},
  };
  for (const Row& r : rows) EXPECT_EQ(EgaRgb(r.ega), r.rgb) << int{r.ega};
}

TEST(Colors, TerminalColourNumbers) {
  struct Row {
    uint8_t ega;
    int colors;
    int expected;
  };
  const std::vector<Row> rows = {
      // The sixteen standard colours use the terminal's own, in its red-first order.
      {.ega = 1, .colors = 256, .expected = 4},
      {.ega = 4, .colors = 256, .expected = 1},
      {.ega = 20, .colors = 256, .expected = 3},
      {.ega = 3, .colors = 16, .expected = 6},
      {.ega = 57, .colors = 256, .expected = 12},
      {.ega = 62, .colors = 16, .expected = 11},
      {.ega = 63, .colors = 256, .expected = 15},
      // Eight colours: the dark half of the nearest.
      {.ega = 57, .colors = 8, .expected = 4},
      {.ega = 63, .colors = 8, .expected = 7},
      {.ega = 0, .colors = 8, .expected = 0},
      // Others: the nearest of the 256-colour cube, or of the sixteen.
      {.ega = 6, .colors = 256, .expected = 142},
      {.ega = 6, .colors = 16, .expected = 3},
      {.ega = 0x2A, .colors = 256, .expected = 71},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TerminalColor(r.ega, r.colors), r.expected)
        << "EGA colour " << int{r.ega} << " with " << r.colors << " colours";
  }
}

TEST(Colors, AttributesThroughPaletteAndBlinkSwitch) {
  pc::VideoState video;
  video.attributePalette = kDefaultEgaPalette;
  struct Row {
    const char* what;
    uint8_t attribute;
    bool blink;
    int remapRed;  // palette register 4 gets this colour when >= 0
    int colors;
    CellStyle expected;
  };
  const std::vector<Row> rows = {
      {"bright white on blue", 0x1F, true, -1, 256, {15, 4, false, false}},
      {"bit 7 blinks", 0x9F, true, -1, 256, {15, 4, false, true}},
      {"bit 7 brightens the background", 0x9F, false, -1, 256, {15, 12, false, false}},
      {"black on yellow background", 0xE0, false, -1, 256, {0, 11, false, false}},
      {"red remapped to colour 57", 0x4F, true, 57, 256, {15, 12, false, false}},
      {"remapped red as a foreground", 0x04, true, 57, 16, {12, 0, false, false}},
      {"eight colours: bright foreground in bold", 0x0E, true, -1, 8, {3, 0, true, false}},
      {"eight colours: bright background loses its brightness",
       0xE0,
       false,
       -1,
       8,
       {0, 3, false, false}},
  };
  for (const Row& r : rows) {
    pc::VideoState v = video;
    v.blink = r.blink;
    if (r.remapRed >= 0) v.attributePalette[4] = static_cast<uint8_t>(r.remapRed);
    const CellStyle s = StyleOf(r.attribute, v, r.colors);
    EXPECT_EQ(s.foreground, r.expected.foreground) << r.what;
    EXPECT_EQ(s.background, r.expected.background) << r.what;
    EXPECT_EQ(s.bold, r.expected.bold) << r.what;
    EXPECT_EQ(s.blink, r.expected.blink) << r.what;
  }
}

}  // namespace
}  // namespace host::terminal
