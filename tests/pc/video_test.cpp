// The video adapter and INT 10h: adapter identification, mode switches, scrolling, character
// output, cursor and palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/pc/pc_support.h"

namespace pctest {
namespace {

using pc::AdapterKind;

// The program's adapter classification, made through the same BIOS calls.
int DetectAdapter(pc::Pc& machine) {
  if (machine.Peek(0x0000, 0x0463) == 0xB4) return 1;
  pc::Regs r = Video(machine, 0x1A00);
  if (pc::Low(r.ax) == 0x1A) {
    switch (pc::Low(r.bx)) {
      case 0x01:
      case 0x05:
      case 0x07:
      case 0x0B:
        return 1;
      case 0x02:
        return 2;
      case 0x04:
        return 3;
      case 0x08:
        return 4;
      case 0x0A:
        return 5;
      default:
        return 99;
    }
  }
  r = Video(machine, 0x1200, 0x0010);
  if (pc::High(r.bx) == 1) return 1;
  if (pc::Low(r.bx) == 0x10) return 99;
  return 3;
}

TEST(Int10, AdapterAnswersPerKind) {
  const struct {
    const char* name;
    AdapterKind kind;
    uint16_t combinationAx, combinationBx;  // after AX=1A00h, BX=0
    uint16_t egaInfoBx;                     // after AX=1200h, BX=0010h
    int detected;
  } cases[] = {
      {"vga", AdapterKind::Vga, 0x1A1A, 0x0008, 0x0003, 4},
      {"mcga", AdapterKind::Mcga, 0x1A1A, 0x000A, 0x0003, 5},
      {"ega", AdapterKind::Ega, 0x1A00, 0x0000, 0x0003, 3},
      {"cga", AdapterKind::Cga, 0x1A00, 0x0000, 0x0010, 99},
      {"mono", AdapterKind::Mono, 0x1A00, 0x0000, 0x0103, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualHost host{kStill};
    pc::Pc machine(host, WithAdapter(c.kind));
    const pc::Regs combination = Video(machine, 0x1A00);
    EXPECT_EQ(combination.ax, c.combinationAx);
    EXPECT_EQ(combination.bx, c.combinationBx);
    EXPECT_EQ(Video(machine, 0x1200, 0x0010).bx, c.egaInfoBx);
    EXPECT_EQ(DetectAdapter(machine), c.detected);
  }
}

TEST(Int10, ModeReport) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  pc::Regs r = Video(machine, 0x0F00, 0x1234);
  EXPECT_EQ(r.ax, 0x5003);  // 80 columns, mode 3
  EXPECT_EQ(pc::High(r.bx), 0);
  Video(machine, 0x0013);
  r = Video(machine, 0x0F00);
  EXPECT_EQ(r.ax, 0x2813);  // 40 columns, mode 13h
}

TEST(Video, SelectingTextModeKeepsOrClearsTheScreen) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  machine.PokeWord(pc::kTextSegment, 0, 0x1F41);
  machine.PokeWord(pc::kTextSegment, 3998, 0x4E5A);

  EXPECT_TRUE(machine.Vid().SetMode(3));  // already on: contents stay
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x1F41);
  EXPECT_EQ(machine.Vid().Cell(24, 79), 0x4E5A);

  Video(machine, 0x0013);
  EXPECT_EQ(machine.Vid().State().mode, 0x13);
  EXPECT_EQ(machine.Peek(pc::kGraphicsSegment, 0), 0);  // the graphics screen starts black
  machine.Poke(pc::kGraphicsSegment, 100, 9);
  EXPECT_TRUE(machine.Vid().SetMode(0x13));  // already on: the picture stays
  EXPECT_EQ(machine.Peek(pc::kGraphicsSegment, 100), 9);

  Video(machine, 0x0003);  // coming from graphics: a cleared text screen
  EXPECT_EQ(machine.Vid().State().mode, 3);
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x0720);
  EXPECT_EQ(machine.Vid().Cell(24, 79), 0x0720);
  EXPECT_EQ(machine.Peek(0x0040, 0x0049), 3);

  // Coming back to graphics: the whole graphics window is black again, and only it.
  // The first and last bytes of the picture, and the last of its segment.
  constexpr uint16_t kEdges[] = {0, 63999, 0xFFFF};
  for (const uint16_t at : kEdges) machine.Poke(pc::kGraphicsSegment, at, 7);
  machine.Poke(pc::kGraphicsSegment + 0x1000, 0, 7);
  Video(machine, 0x0013);
  for (const uint16_t at : kEdges) EXPECT_EQ(machine.Peek(pc::kGraphicsSegment, at), 0);
  EXPECT_EQ(machine.Peek(pc::kGraphicsSegment + 0x1000, 0), 7);
}

TEST(Video, AdaptersWithout256ColoursRefuseMode13h) {
  for (AdapterKind kind : {AdapterKind::Ega, AdapterKind::Cga, AdapterKind::Mono}) {
    SCOPED_TRACE(static_cast<int>(kind));
    VirtualHost host{kStill};
    pc::Pc machine(host, WithAdapter(kind));
    machine.PokeWord(pc::kTextSegment, 0, 0x1F41);
    machine.Vid().State().attributePalette[4] = 57;
    const pc::VideoState before = machine.Vid().State();
    EXPECT_FALSE(machine.Vid().SetMode(0x13));
    Video(machine, 0x0013);
    const pc::VideoState& after = machine.Vid().State();
    EXPECT_EQ(after.mode, 3);
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_EQ(after.attributePalette, before.attributePalette);
    EXPECT_EQ(machine.Vid().Cell(0, 0), 0x1F41);
    EXPECT_EQ(pc::Low(Video(machine, 0x0F00).ax), 3);
  }
  VirtualHost host{kStill};
  pc::Pc mcga(host, WithAdapter(AdapterKind::Mcga));
  EXPECT_TRUE(mcga.Vid().SetMode(0x13));
}

TEST(Video, ModeSetLoadsThatModesPalettes) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  const pc::VideoState& s = machine.Vid().State();
  using Rgb = std::array<uint8_t, 3>;
  // Text mode: the sixteen colours through the palette registers (6 is brown, 57 light blue).
  EXPECT_EQ(s.attributePalette,
            (std::array<uint8_t, 16>{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63}));
  EXPECT_EQ(s.dac[s.attributePalette[6]], (Rgb{42, 21, 0}));
  EXPECT_EQ(s.dac[s.attributePalette[9]], (Rgb{21, 21, 63}));
  EXPECT_EQ(s.dac[s.attributePalette[15]], (Rgb{63, 63, 63}));

  Video(machine, 0x1003, 0x0000);
  Video(machine, 0x0013);
  const struct {
    int index;
    Rgb rgb;
  } graphics[] = {{0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},  {8, {21, 21, 21}},
                  {14, {63, 63, 21}}, {15, {63, 63, 63}}, {16, {0, 0, 0}},   {23, {24, 24, 24}},
                  {31, {63, 63, 63}}, {32, {0, 0, 63}},   {36, {63, 0, 63}}, {40, {63, 0, 0}},
                  {44, {63, 63, 0}},  {48, {0, 63, 0}},   {52, {0, 63, 63}}, {55, {0, 16, 63}},
                  {56, {31, 31, 63}}, {104, {0, 0, 28}},  {176, {0, 0, 16}}, {247, {11, 12, 16}},
                  {248, {0, 0, 0}}};
  for (const auto& g : graphics) EXPECT_EQ(s.dac[g.index], g.rgb) << g.index;
  EXPECT_TRUE(s.blink);  // a mode set switches blinking back on

  machine.Vid().State().dac[1] = {1, 2, 3};
  Video(machine, 0x0003);
  EXPECT_EQ(s.dac[1], (Rgb{0, 0, 42}));
}

// Fills the text screen with distinct cells: character by column, attribute by row.
void FillScreen(pc::Pc& machine) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      machine.Vid().SetCell(row, column,
                            pc::Word(static_cast<uint8_t>(row + 1), static_cast<uint8_t>(column)));
    }
  }
}
uint16_t Original(int row, int column) {
  return pc::Word(static_cast<uint8_t>(row + 1), static_cast<uint8_t>(column));
}

TEST(Int10, ScrollBlanksWithTheGivenAttribute) {
  const struct {
    const char* name;
    uint16_t ax, bx, cx, dx;
    int top, left, bottom, right;  // the rectangle that ends up blank
  } cases[] = {
      {"al 0 blanks all", 0x0600, 0x1000, 0x0101, 0x081D, 1, 1, 8, 29},
      {"more lines than rows", 0x0632, 0xC000, 0x0204, 0x0406, 2, 4, 4, 6},
      {"down, al 0", 0x0700, 0x4F00, 0x0000, 0x0000, 0, 0, 0, 0},
      {"corners past the screen", 0x0600, 0x2000, 0x1700, 0xFFFF, 23, 0, 24, 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualHost host{kStill};
    pc::Pc machine(host, {});
    FillScreen(machine);
    Video(machine, c.ax, c.bx, c.cx, c.dx);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const bool inside =
            row >= c.top && row <= c.bottom && column >= c.left && column <= c.right;
        const uint16_t expected = inside ? pc::Word(pc::High(c.bx), ' ') : Original(row, column);
        ASSERT_EQ(machine.Vid().Cell(row, column), expected) << row << "," << column;
      }
    }
  }
}

TEST(Int10, ScrollMovesTheRectangleOnly) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  FillScreen(machine);
  Video(machine, 0x0601, 0x1700, 0x0102, 0x0304);  // rows 1..3, columns 2..4 up by one
  EXPECT_EQ(machine.Vid().Cell(1, 2), Original(2, 2));
  EXPECT_EQ(machine.Vid().Cell(2, 4), Original(3, 4));
  EXPECT_EQ(machine.Vid().Cell(3, 3), 0x1720);
  EXPECT_EQ(machine.Vid().Cell(0, 2), Original(0, 2));
  EXPECT_EQ(machine.Vid().Cell(4, 2), Original(4, 2));
  EXPECT_EQ(machine.Vid().Cell(1, 1), Original(1, 1));
  EXPECT_EQ(machine.Vid().Cell(1, 5), Original(1, 5));

  FillScreen(machine);
  Video(machine, 0x0702, 0x3000, 0x0000, 0x184F);  // the whole screen down by two
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x3020);
  EXPECT_EQ(machine.Vid().Cell(1, 79), 0x3020);
  EXPECT_EQ(machine.Vid().Cell(2, 0), Original(0, 0));
  EXPECT_EQ(machine.Vid().Cell(24, 79), Original(22, 79));
}

TEST(Int10, CharacterOutputAndCursor) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  Video(machine, 0x0200, 0, 0, 0x0A4E);  // row 10, column 78
  Video(machine, 0x092A, 0x001E, 3);     // three '*' in yellow on blue, wrapping a row
  EXPECT_EQ(machine.Vid().Cell(10, 78), 0x1E2A);
  EXPECT_EQ(machine.Vid().Cell(10, 79), 0x1E2A);
  EXPECT_EQ(machine.Vid().Cell(11, 0), 0x1E2A);
  EXPECT_EQ(Video(machine, 0x0300).dx, 0x0A4E);  // 09h leaves the cursor
  EXPECT_EQ(Video(machine, 0x0800).ax, 0x1E2A);

  // Teletype keeps cell attributes, interprets CR and LF, and scrolls at the bottom.
  Video(machine, 0x0200, 0, 0, 0x184F);
  machine.Vid().SetCell(24, 79, 0x5F00);
  Video(machine, 0x0E58);
  EXPECT_EQ(machine.Vid().Cell(23, 79), 0x5F58);
  EXPECT_EQ(machine.Vid().Cell(24, 79) & 0xFF, ' ');
  EXPECT_EQ(Video(machine, 0x0300).dx, 0x1800);
  Video(machine, 0x0E41);
  Video(machine, 0x0E0D);
  EXPECT_EQ(Video(machine, 0x0300).dx, 0x1800);
  EXPECT_TRUE(host.tones.empty());
  Video(machine, 0x0E07);
  EXPECT_EQ(host.tones.size(), 1u);

  Video(machine, 0x0100, 0, 0x2000);  // CH bit 5 hides the cursor
  EXPECT_FALSE(machine.Vid().State().cursorVisible);
  EXPECT_EQ(pc::High(Video(machine, 0x0300).cx) & 0x20, 0x20);
  Video(machine, 0x0100, 0, 0x0D0E);
  EXPECT_TRUE(machine.Vid().State().cursorVisible);
  EXPECT_EQ(machine.Vid().State().cursorStart, 0x0D);
  EXPECT_EQ(machine.Vid().State().cursorStop, 0x0E);
}

TEST(Video, GraphicsCharactersUseTheFontInFortyColumns) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  Video(machine, 0x0013);
  for (uint16_t i = 0; i < 320 * 24; ++i) machine.Poke(pc::kGraphicsSegment, i, 0xEE);
  machine.Vid().WriteChar(1, 39, 'A', 12);  // the last cell of the second character row
  const auto& glyph = pc::Video::Font8x8()['A'];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t expected = (glyph[y] >> (7 - x)) & 1 ? 12 : 0;
      const auto offset = static_cast<uint16_t>((8 + y) * 320 + 312 + x);
      ASSERT_EQ(machine.Peek(pc::kGraphicsSegment, offset), expected);
    }
  }
  EXPECT_EQ(machine.Peek(pc::kGraphicsSegment, 8 * 320 + 311), 0xEE);
  machine.Vid().WriteChar(1, 40, 'A', 12);  // past the 40th column: nothing drawn
  EXPECT_EQ(machine.Peek(pc::kGraphicsSegment, 16 * 320), 0xEE);
}

TEST(Int10, PaletteRegistersAndDac) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  pc::VideoState& s = machine.Vid().State();
  Video(machine, 0x1000, 0x3904);  // register 4 shows EGA colour 57
  EXPECT_EQ(s.attributePalette[4], 57);
  Video(machine, 0x1000, 0x0404);
  EXPECT_EQ(s.attributePalette[4], 4);

  Video(machine, 0x1003, 0x0000);
  EXPECT_FALSE(s.blink);
  Video(machine, 0x1003, 0x0001);
  EXPECT_TRUE(s.blink);

  Video(machine, 0x1010, 0x00C8, 0x7F05, 0x3F00);  // components keep their low six bits
  pc::Regs r = Video(machine, 0x1015, 0x00C8);
  EXPECT_EQ(pc::High(r.dx), 63);
  EXPECT_EQ(r.cx, 0x3F05);

  const uint8_t block[] = {1, 2, 3, 4, 5, 6};
  for (uint16_t i = 0; i < 6; ++i) machine.Poke(pc::kProgramSegment, 0x200 + i, block[i]);
  r = {};
  r.ax = 0x1012;
  r.bx = 0xFF;  // two entries from 255: the second wraps to 0
  r.cx = 2;
  r.dx = 0x200;
  r.es = pc::kProgramSegment;
  machine.Interrupt(0x10, r);
  EXPECT_EQ(s.dac[255], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(s.dac[0], (std::array<uint8_t, 3>{4, 5, 6}));
}

TEST(Video, GenerationFollowsVisibleChanges) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  const uint64_t& generation = machine.Vid().State().generation;
  uint64_t seen = generation;
  const auto changed = [&] {
    const bool bumped = generation != seen;
    seen = generation;
    return bumped;
  };
  machine.Poke(pc::kProgramSegment, 0, 1);
  EXPECT_FALSE(changed());
  machine.PokeWord(pc::kTextSegment, 160, 0x0741);
  EXPECT_TRUE(changed());
  machine.Poke(pc::kGraphicsSegment, 5, 1);
  EXPECT_TRUE(changed());
  Video(machine, 0x1000, 0x3904);
  EXPECT_TRUE(changed());
  Video(machine, 0x0200, 0, 0, 0x0101);
  EXPECT_TRUE(changed());
  Video(machine, 0x0601, 0x0700, 0, 0x184F);
  EXPECT_TRUE(changed());
}

// Box-drawing glyphs must meet their neighbours across cell edges: every horizontal stroke on
// the same rows, every vertical stroke in the same columns.
TEST(Font, BoxDrawingLinesConnect) {
  const auto& font = pc::Video::Font8x8();
  const auto rowsWith = [&](int code, uint8_t mask) {
    std::string rows;
    for (int y = 0; y < 8; ++y) rows += (font[code][y] & mask) == mask ? '#' : '.';
    return rows;
  };
  // Horizontal strokes reach both edges on the same rows.
  const std::string single = rowsWith(196, 0x81), doubled = rowsWith(205, 0x81);
  EXPECT_EQ(std::count(single.begin(), single.end(), '#'), 1) << single;
  EXPECT_EQ(std::count(doubled.begin(), doubled.end(), '#'), 2) << doubled;
  EXPECT_NE(doubled.find("#.#"), std::string::npos) << doubled;  // two lines, not one thick one
  for (const int code : {193, 194, 197}) EXPECT_EQ(rowsWith(code, 0x81), single) << code;
  for (const int code : {202, 203, 206}) EXPECT_EQ(rowsWith(code, 0x81), doubled) << code;
  // Vertical strokes: the top and bottom rows of every vertical piece agree.
  const uint8_t vertical = font[179][0], verticalDouble = font[186][0];
  for (const int code : {179, 180, 195, 197}) {
    EXPECT_EQ(font[code][0], vertical) << code;
    EXPECT_EQ(font[code][7], vertical) << code;
  }
  for (const int code : {186, 185, 204, 206}) {
    EXPECT_EQ(font[code][0], verticalDouble) << code;
    EXPECT_EQ(font[code][7], verticalDouble) << code;
  }
  EXPECT_NE(vertical, 0);
  EXPECT_NE(verticalDouble, vertical);
  // Corners open towards their two neighbours only.
  EXPECT_EQ(font[218][0], 0);              // top-left corner: nothing above
  EXPECT_EQ(font[218][7], vertical);       // ...a stroke below
  EXPECT_EQ(rowsWith(218, 0x01), single);  // ...and to the right
  EXPECT_EQ(font[' '], (std::array<uint8_t, 8>{}));
  EXPECT_EQ(font[219], (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Video, TheHostHearsOfAModeChangeBeforeTheScreenSwitches) {
  struct Case {
    AdapterKind kind;
    std::vector<uint16_t> calls;  // AX of each INT 10h mode set, from text mode
    std::vector<std::pair<int, int>> heard;
  };
  const Case cases[] = {
      {AdapterKind::Vga, {0x0013, 0x0003}, {{3, 0x13}, {0x13, 3}}},
      {AdapterKind::Vga, {0x0093, 0x0083}, {{3, 0x13}, {0x13, 3}}},
      {AdapterKind::Vga, {0x0003, 0x0013, 0x0013}, {{3, 0x13}}},  // the mode already on
      {AdapterKind::Vga, {0x0012}, {}},                           // a mode we do not have
      {AdapterKind::Ega, {0x0013}, {}},                           // refused by the adapter
  };
  for (const Case& c : cases) {
    VirtualHost host{kStill};
    pc::Pc machine(host, WithAdapter(c.kind));
    for (const uint16_t ax : c.calls) Video(machine, ax);
    EXPECT_EQ(host.modeChanges, c.heard) << "first call " << std::hex << c.calls.front();
  }
}

}  // namespace
}  // namespace pctest
