// The emulated screen as RGB pixels: colours through the palettes, blink, cursor, mode 13h.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/render/render.h"
#include "tests/host/window/window_support.h"
#include "tests/support/support.h"

namespace {

using host::window::BlinkPhase;
using host::window::CaptureInputs;
using host::window::Frame;
using host::window::RenderScreen;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb At(const Frame& f, int x, int y) {
  const size_t p = (size_t(y) * f.width + x) * 3;
  return {f.rgb[p], f.rgb[p + 1], f.rgb[p + 2]};
}

// Colours of the text mode as a VGA shows them.
constexpr Rgb kBlack{0, 0, 0}, kBlue{0, 0, 170}, kRed{170, 0, 0}, kBrown{170, 85, 0},
    kLightBlue{85, 85, 255}, kLightRed{255, 85, 85}, kYellow{255, 255, 85}, kWhite{255, 255, 255},
    kGrey{170, 170, 170}, kCyan{0, 170, 170};

constexpr uint8_t kFullBlock = 219, kSpace = 32;
const BlinkPhase kOn{true, true};

// A fresh machine in text mode, with the text cursor hidden unless a test shows it.
struct Screen {
  Screen() { machine.Vid().SetCursorShape(6, 7, false); }
  void Cell(int row, int col, uint8_t ch, uint8_t attr) {
    machine.Vid().SetCell(row, col, static_cast<uint16_t>(ch | attr << 8));
  }
  pc::VideoState& Video() { return machine.Vid().State(); }
  Frame Render(BlinkPhase phase = kOn) { return RenderScreen(machine, phase); }
  testsupport::VirtualHost host;
  pc::Pc machine{host, {}};
};

// A pixel inside text cell (row, col), 0-based, away from the cursor lines.
Rgb CellPixel(const Frame& f, int row, int col, int x = 3, int y = 8) {
  return At(f, col * 8 + x, row * 16 + y);
}

using Change = std::function<void(Screen&)>;

Change CellAt(uint8_t ch, uint8_t attr) {
  return [=](Screen& s) { s.Cell(4, 10, ch, attr); };
}
Change Then(Change a, Change b) {
  return [a = std::move(a), b = std::move(b)](Screen& s) {
    a(s);
    b(s);
  };
}

TEST(Render, TextColoursGoThroughTheAttributePaletteAndTheDac) {
  struct Case {
    const char* what;
    Change setup;
    BlinkPhase phase;
    Rgb expected;
  };
  const Change brightBackgrounds = [](Screen& s) { s.Video().blink = false; };
  const Change whiteColour4 = [](Screen& s) { s.Video().attributePalette[4] = 0x3F; };
  const BlinkPhase hidden{true, false};
  const std::vector<Case> cases = {
      {"white on blue, foreground", CellAt(kFullBlock, 0x1F), kOn, kWhite},
      {"white on blue, background", CellAt(kSpace, 0x1F), kOn, kBlue},
      {"colour 3", CellAt(kFullBlock, 0x03), kOn, kCyan},
      {"colour 6 is brown, not dark yellow", CellAt(kFullBlock, 0x06), kOn, kBrown},
      {"colour 7", CellAt(kFullBlock, 0x07), kOn, kGrey},
      {"colour 4 remapped to white", Then(CellAt(kFullBlock, 0x04), whiteColour4), kOn, kWhite},
      {"background 4 remapped as well", Then(CellAt(kSpace, 0x40), whiteColour4), kOn, kWhite},
      {"the other colours stay", Then(CellAt(kFullBlock, 0x0C), whiteColour4), kOn, kLightRed},
      {"palette value 39h (rgbRGB 111001) is light blue",
       Then(CellAt(kFullBlock, 0x02), [](Screen& s) { s.Video().attributePalette[2] = 0x39; }), kOn,
       kLightBlue},
      {"a changed DAC entry shows",
       Then(CellAt(kFullBlock, 0x01),
            [](Screen& s) {
              s.Video().dac[1] = {63, 0, 63};
            }),
       kOn, Rgb{255, 0, 255}},
      // Bit 7: blink, or with the blink bit switched off a bright background.
      {"blink on: the background is colour 0..7", CellAt(kSpace, 0xC0), kOn, kRed},
      {"bright backgrounds: background 12", Then(CellAt(kSpace, 0xC0), brightBackgrounds), kOn,
       kLightRed},
      {"blinking character, visible half", CellAt(kFullBlock, 0x9E), kOn, kYellow},
      {"blinking character, hidden half", CellAt(kFullBlock, 0x9E), hidden, kBlue},
      {"a bright background does not blink", Then(CellAt(kFullBlock, 0x9E), brightBackgrounds),
       hidden, kYellow},
      {"without bit 7 nothing blinks", CellAt(kFullBlock, 0x1E), hidden, kYellow},
  };
  for (const auto& c : cases) {
    Screen s;
    c.setup(s);
    const Frame f = s.Render(c.phase);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    EXPECT_EQ(CellPixel(f, 4, 10), c.expected) << c.what;
    EXPECT_EQ(CellPixel(f, 4, 11), kBlack) << c.what << ": the next cell";
  }
}

TEST(Render, GlyphsArePlacedInTheirCells) {
  Screen s;
  // The last cell of the screen, so that an off-by-one in the layout shows.
  s.Cell(24, 79, 'A', 0x07);
  s.Cell(0, 0, 196, 0x07);  // horizontal line: must run the whole cell width
  s.Cell(1, 0, 179, 0x07);  // vertical line: the whole cell height
  const Frame f = s.Render();
  int lit = 0;
  for (int y = 24 * 16; y < 400; ++y) {
    for (int x = 79 * 8; x < 640; ++x) lit += At(f, x, y) == kGrey;
  }
  EXPECT_GT(lit, 15) << "the A is drawn";
  EXPECT_EQ(At(f, 79 * 8, 24 * 16), kBlack) << "an A has no ink in its top-left corner";
  int lineRow = -1;
  for (int y = 0; y < 16; ++y) {
    bool whole = true;
    for (int x = 0; x < 8; ++x) whole &= At(f, x, y) == kGrey;
    if (whole) lineRow = y;
  }
  EXPECT_GE(lineRow, 0) << "character 196 spans its cell";
  int lineColumn = -1;
  for (int x = 0; x < 8; ++x) {
    bool whole = true;
    for (int y = 16; y < 32; ++y) whole &= At(f, x, y) == kGrey;
    if (whole) lineColumn = x;
  }
  EXPECT_GE(lineColumn, 0) << "character 179 spans its cell";
}

TEST(Render, TheActivePageIsShown) {
  Screen s;
  constexpr uint16_t kPage1 = 0x1000;
  s.machine.Mem().Write16(pc::Memory::Linear(pc::kTextSegment, kPage1), kFullBlock | 0x0E << 8);
  EXPECT_EQ(CellPixel(s.Render(), 0, 0), kBlack) << "page 0 is blank";
  s.machine.Mem().Write16(0x044E, kPage1);
  EXPECT_EQ(CellPixel(s.Render(), 0, 0), kYellow) << "page 1 at B800:1000";
}

TEST(Render, TextCursorShowsItsScanLinesInTheCellsForeground) {
  struct Case {
    const char* what;
    uint8_t start, stop;
    bool visible;
    bool phaseOn;
    int first, last;  // lit lines of the 16-line cell; first > last: none
  };
  const std::vector<Case> cases = {
      {"overwrite caret 6..7", 6, 7, true, true, 13, 14},
      {"insert caret 0..7", 0, 7, true, true, 0, 14},
      {"a single line", 7, 7, true, true, 14, 14},
      {"a shape in 16-line units", 12, 15, true, true, 12, 15},
      {"start below stop shows nothing", 7, 6, true, true, 1, 0},
      {"hidden", 6, 7, false, true, 1, 0},
      {"the dark half of the blink", 6, 7, true, false, 1, 0},
  };
  for (const auto& c : cases) {
    Screen s;
    s.Cell(3, 7, 'x', 0x1E);
    s.machine.Vid().SetCursor(3, 7);
    s.machine.Vid().SetCursorShape(c.start, c.stop, c.visible);
    const Frame f = s.Render({c.phaseOn, true});
    for (int y = 0; y < 16; ++y) {
      const bool lit = y >= c.first && y <= c.last;
      // Column 0 of an 'x' is never ink, so a yellow pixel there is the cursor.
      EXPECT_EQ(CellPixel(f, 3, 7, 0, y), lit ? kYellow : kBlue) << c.what << ", line " << y;
    }
    EXPECT_EQ(CellPixel(f, 3, 8, 0, 14), kBlack) << c.what << ": only the cursor's cell";
  }
}

// The page draws the cursor itself from its box: the box must be exactly the pixels a frame
// lights in the cursor's visible half, in its colour, with either font.
TEST(Render, TheCursorBoxIsWhatTheFrameLights) {
  using host::window::CursorAt;
  using host::window::TextFont;
  struct Case {
    const char* what;
    uint8_t start, stop;
    bool visible;
    int row, col;
    uint8_t attr;
  };
  const std::vector<Case> cases = {
      {"overwrite caret in yellow", 6, 7, true, 3, 7, 0x1E},
      {"insert caret in the last cell, light red on grey", 0, 7, true, 24, 79, 0x7C},
      {"a shape in 16-line units", 12, 15, true, 0, 0, 0x07},
      {"start below stop shows nothing", 7, 6, true, 3, 7, 0x1E},
      {"hidden", 6, 7, false, 3, 7, 0x1E},
  };
  for (const TextFont font : {TextFont::Narrow8x16, TextFont::Vga9x16}) {
    for (const auto& c : cases) {
      Screen s;
      s.Cell(c.row, c.col, 'x', c.attr);
      s.machine.Vid().SetCursor(c.row, c.col);
      s.machine.Vid().SetCursorShape(c.start, c.stop, c.visible);
      const Frame on = RenderScreen(s.machine, {true, true}, font);
      const Frame off = RenderScreen(s.machine, {false, true}, font);
      const auto box = CursorAt(s.machine.Mem(), s.Video(), font);
      int changed = 0;  // pixels the blink changes
      for (int y = 0; y < on.height; ++y) {
        for (int x = 0; x < on.width; ++x) {
          const bool inBox = box && x >= box->x && x < box->x + box->width && y >= box->y &&
                             y < box->y + box->height;
          if (inBox) {
            EXPECT_EQ(At(on, x, y), (Rgb{box->r, box->g, box->b})) << c.what << " at " << x;
          } else if (At(on, x, y) != At(off, x, y)) {
            ADD_FAILURE() << c.what << ": lit outside the box at " << x << ", " << y;
          }
          changed += At(on, x, y) != At(off, x, y);
        }
      }
      EXPECT_EQ(box.has_value(), changed > 0) << c.what;
    }
  }
  Screen s;
  s.machine.Vid().SetCursorShape(6, 7, true);
  ASSERT_TRUE(CursorAt(s.machine.Mem(), s.Video()));
  ASSERT_TRUE(s.machine.Vid().SetMode(0x13));
  EXPECT_FALSE(CursorAt(s.machine.Mem(), s.Video())) << "no text cursor in graphics";
}

TEST(Render, GraphicsModeShowsA000ThroughTheDac) {
  Screen s;
  ASSERT_TRUE(s.machine.Vid().SetMode(0x13));
  s.Video().dac[5] = {63, 32, 0};
  s.Video().dac[200] = {1, 2, 3};
  auto& mem = s.machine.Mem();
  mem.Write8(pc::Memory::Linear(pc::kGraphicsSegment, 7 * 320 + 9), 5);
  mem.Write8(pc::Memory::Linear(pc::kGraphicsSegment, 199 * 320 + 319), 200);
  const Frame f = s.Render();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(At(f, 9, 7), (Rgb{255, 130, 0}));
  EXPECT_EQ(At(f, 10, 7), (Rgb{0, 0, 0}));
  EXPECT_EQ(At(f, 319, 199), (Rgb{4, 8, 12}));
  s.Video().dac[5] = {0, 63, 0};
  EXPECT_EQ(At(s.Render(), 9, 7), (Rgb{0, 255, 0})) << "a palette change shows at once";
}

TEST(Render, CharacterSetAndColoursMatchTheGoldenPicture) {
  Screen s;
  s.Video().blink = false;
  for (int code = 0; code < 256; ++code) {
    // 16 characters a row with a space between them; every foreground on every background.
    const int row = code / 16, col = (code % 16) * 2 + 2;
    s.Cell(row + 2, col, static_cast<uint8_t>(code), static_cast<uint8_t>(code ^ 0x0F));
  }
  const char* text = "The quick brown fox jumps over the lazy dog 0123456789 \x82\x94\x81\xE1";
  for (int i = 0; text[i] != 0; ++i) s.Cell(20, 2 + i, static_cast<uint8_t>(text[i]), 0x1F);
  s.machine.Vid().SetCursor(20, 60);
  s.machine.Vid().SetCursorShape(6, 7, true);
  EXPECT_TRUE(windowtest::MatchesGolden(s.Render(), "charset"));
}

TEST(Render, TheVgaFontHasNineColumnsTheNinthRepeatingTheEighthForLineDrawing) {
  Screen s;
  struct Case {
    uint8_t ch;
    bool ninthLikeEighth;  // else the ninth column is blank
  };
  const Case cases[] = {{196, true},  {0xC0, true}, {0xDF, true},  {219, true},
                        {178, false}, {'A', false}, {0xBF, false}, {0xE0, false}};
  for (const Case& c : cases) {
    s.Cell(3, 10, c.ch, 0x07);
    const Frame f = RenderScreen(s.machine, kOn, host::window::TextFont::Vga9x16);
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    for (int y = 3 * 16; y < 4 * 16; ++y) {
      const Rgb eighth = At(f, 10 * 9 + 7, y), ninth = At(f, 10 * 9 + 8, y);
      EXPECT_EQ(ninth, c.ninthLikeEighth ? eighth : kBlack) << int{c.ch} << " row " << y;
    }
  }
  // A horizontal line runs unbroken through a row of cells.
  for (int col = 0; col < 3; ++col) s.Cell(5, col, 196, 0x07);
  const Frame f = RenderScreen(s.machine, kOn, host::window::TextFont::Vga9x16);
  int through = 0;
  for (int y = 5 * 16; y < 6 * 16; ++y) {
    bool whole = true;
    for (int x = 0; x < 27; ++x) whole &= At(f, x, y) == kGrey;
    through += whole;
  }
  EXPECT_GE(through, 1);
}

TEST(Render, TheVgaCharacterSetMatchesTheGoldenPicture) {
  Screen s;
  s.Video().blink = false;
  for (int code = 0; code < 256; ++code) {
    const int row = code / 16, col = (code % 16) * 2 + 2;
    s.Cell(row + 2, col, static_cast<uint8_t>(code), static_cast<uint8_t>(code ^ 0x0F));
  }
  // Frames of line-drawing characters, which must join across the ninth column.
  const char* box[] = {"\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xC2\xC4\xBF", "\xBA ok\xBA \xB3 \xB3 \xB3",
                       "\xC8\xCD\xCD\xCD\xBC \xC0\xC4\xC1\xC4\xD9"};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; box[r][i] != 0; ++i) {
      s.Cell(2 + r, 40 + i, static_cast<uint8_t>(box[r][i]), 0x1E);
    }
  }
  const char* text = "The quick brown fox jumps over the lazy dog 0123456789 \x82\x94\x81\xE1";
  for (int i = 0; text[i] != 0; ++i) s.Cell(20, 2 + i, static_cast<uint8_t>(text[i]), 0x1F);
  EXPECT_TRUE(windowtest::MatchesGolden(
      RenderScreen(s.machine, kOn, host::window::TextFont::Vga9x16), "charset-vga"));
}

TEST(Render, InputsChangeExactlyWithWhatTheScreenShows) {
  struct Case {
    const char* what;
    Change change;
    bool differs;
  };
  const std::vector<Case> cases = {
      {"a character", [](Screen& s) { s.Cell(24, 79, 'x', 0x07); }, true},
      {"an attribute", [](Screen& s) { s.Cell(0, 0, 0, 0x17); }, true},
      {"a palette register", [](Screen& s) { s.Video().attributePalette[4] = 63; }, true},
      {"a DAC entry a colour uses",
       [](Screen& s) {
         s.Video().dac[20] = {1, 1, 1};
       },
       true},
      {"a DAC entry no colour uses",
       [](Screen& s) {
         s.Video().dac[40] = {1, 1, 1};
       },
       false},
      {"the blink bit", [](Screen& s) { s.Video().blink = false; }, true},
      {"the hidden cursor moving", [](Screen& s) { s.machine.Vid().SetCursor(5, 5); }, false},
      {"showing the cursor", [](Screen& s) { s.machine.Vid().SetCursorShape(6, 7, true); }, true},
      {"memory after the screen",
       [](Screen& s) {
         s.machine.Mem().Write16(pc::Memory::Linear(pc::kTextSegment, 80 * 25 * 2), 0x0778);
       },
       false},
      {"graphics mode", [](Screen& s) { s.machine.Vid().SetMode(0x13); }, true},
  };
  for (const auto& c : cases) {
    Screen s;
    const auto before = CaptureInputs(s.machine.Mem(), s.Video());
    c.change(s);
    const auto after = CaptureInputs(s.machine.Mem(), s.Video());
    EXPECT_EQ(before != after, c.differs) << c.what;
    if (!c.differs) {
      EXPECT_TRUE(s.Render() == Screen().Render()) << c.what << " shows nothing new";
    }
  }
}

TEST(Render, InputsTellWhetherBlinkingMatters) {
  Screen s;
  auto in = [&] { return CaptureInputs(s.machine.Mem(), s.Video()); };
  EXPECT_FALSE(in().usesCursorBlink);
  EXPECT_FALSE(in().usesTextBlink);
  s.Cell(10, 10, 'x', 0x87);
  EXPECT_TRUE(in().usesTextBlink);
  s.Video().blink = false;
  EXPECT_FALSE(in().usesTextBlink) << "bit 7 is a bright background now";
  s.machine.Vid().SetCursorShape(6, 7, true);
  EXPECT_TRUE(in().usesCursorBlink);
  s.machine.Vid().SetMode(0x13);
  EXPECT_FALSE(in().usesCursorBlink) << "no text cursor in graphics";
  const auto before = in();
  s.machine.Mem().Write8(pc::Memory::Linear(pc::kGraphicsSegment, 63999), 9);
  EXPECT_NE(in(), before) << "the last pixel counts";
}

TEST(Render, BlinkPhasesFollowTheAdaptersFrameCount) {
  using host::window::NextPhaseChange;
  using host::window::PhaseAt;
  struct Case {
    double seconds;
    BlinkPhase expected;
  };
  // 70 frames a second: the cursor toggles every 8 frames, blinking text every 16.
  const std::vector<Case> cases = {
      {0.0, {true, true}},
      {7.9 / 70, {true, true}},
      {8.1 / 70, {false, true}},
      {16.1 / 70, {true, false}},
      {24.1 / 70, {false, false}},
      {32.1 / 70, {true, true}},
      {100 + 0.5 / 70, {false, false}},  // frame 7000
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhaseAt(c.seconds), c.expected) << c.seconds << " s";
  }
  EXPECT_DOUBLE_EQ(NextPhaseChange(0), 8.0 / 70);
  EXPECT_DOUBLE_EQ(NextPhaseChange(8.5 / 70), 16.0 / 70);
  for (double t : {0.0, 0.05, 0.3, 12.34}) {
    const double next = NextPhaseChange(t);
    EXPECT_GT(next, t);
    EXPECT_EQ(PhaseAt(next - 1e-6), PhaseAt(t)) << "nothing changes before " << next;
    EXPECT_NE(PhaseAt(next + 1e-6), PhaseAt(t)) << "the cursor toggles at " << next;
  }
}

}  // namespace

namespace {

TEST(Render, KeptUpFramesEqualFreshOnesThroughEveryKindOfChange) {
  using host::window::RenderMemo;
  using host::window::UpdateFrame;
  Screen s;
  Frame kept;
  RenderMemo memo;
  std::mt19937 random(2024);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  for (int step = 0; step < 400; ++step) {
    switch (pick(9)) {
      case 0:
      case 1:
      case 2:
        s.Cell(pick(25), pick(80), static_cast<uint8_t>(pick(256)),
               static_cast<uint8_t>(pick(256)));
        break;
      case 3:
        s.Video().attributePalette[pick(16)] = static_cast<uint8_t>(pick(64));
        break;
      case 4:
        s.machine.Vid().SetCursor(pick(25), pick(80));
        break;
      case 5:
        s.machine.Vid().SetCursorShape(static_cast<uint8_t>(pick(8)), static_cast<uint8_t>(pick(8)),
                                       pick(3) != 0);
        break;
      case 6:
        s.Video().blink = !s.Video().blink;
        break;
      case 7:
        if (pick(8) == 0) s.machine.Vid().SetMode(s.machine.Vid().GraphicsMode() ? 3 : 0x13);
        break;
      default:
        break;  // only the phases below change
    }
    const BlinkPhase phase{pick(2) == 0, pick(2) == 0};
    UpdateFrame(kept, memo, s.machine.Mem(), s.Video(), phase);
    ASSERT_TRUE(kept == s.Render(phase)) << "step " << step;
  }
}

}  // namespace
