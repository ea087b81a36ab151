// The machine-free rules of the later stages: frame keys, the palette question, the nearest
// game colour, the run-length encoding and the pilot's base name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/encode.h"
#include "app/palette.h"
#include "app/pilot.h"
#include "app/select.h"

namespace {

const std::string kLeft = std::string("\0K", 2);
const std::string kRight = std::string("\0M", 2);
const std::string kUp = std::string("\0H", 2);
const std::string kDown = std::string("\0P", 2);

TEST(FrameKeys, MoveOnePixelAndStayOnTheScreen) {
  struct Case {
    int x, y;
    std::string key;
    int wantX, wantY;
    bool ends;
  };
  const Case cases[] = {
      {0, 0, kLeft, 0, 0, false},
      {0, 0, kUp, 0, 0, false},
      {0, 0, kRight, 1, 0, false},
      {0, 0, kDown, 0, 1, false},
      {249, 146, kRight, 249, 146, false},
      {249, 146, kDown, 249, 146, false},
      {248, 145, kRight, 249, 145, false},
      {10, 20, kLeft, 9, 20, false},
      {10, 20, kUp, 10, 19, false},
      {10, 20, "\r", 10, 20, true},
      {10, 20, "\x1b", 10, 20, false},
      {10, 20, "K", 10, 20, false},
      {10, 20, std::string("\0G", 2), 10, 20, false},  // Home: not a frame key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " key " << int(c.key.back()));
    int x = c.x, y = c.y;
    EXPECT_EQ(app::FrameKey(c.key, x, y), c.ends);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
}

TEST(PaletteCheck, WhichValuesAsk) {
  struct Case {
    int value;
    bool askedBefore;
    bool asks;
  };
  const Case cases[] = {{207, false, false}, {214, false, false}, {224, false, false},
                        {255, false, false}, {206, false, true},  {0, false, true},
                        {206, true, false},  {0, true, false},    {215, false, true},
                        {223, true, true},   {219, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(app::AsksAbout(c.value, c.askedBefore), c.asks);
  }
}

TEST(PaletteConversion, GamePaletteComponents) {
  app::BuildGamePalette();
  EXPECT_EQ(app::GamePalette[206], 0);
  EXPECT_EQ(app::GamePalette[207], 16191);
  EXPECT_EQ(app::GameRed[207], 63);
  EXPECT_EQ(app::GameGreen[207], 63);
  EXPECT_EQ(app::GameBlue[207], 0);
  EXPECT_EQ(app::GameRed[232], 19);
  EXPECT_EQ(app::GameGreen[232], 14);
  EXPECT_EQ(app::GameBlue[232], 9);
  EXPECT_EQ(app::GameRed[249], 0);
  EXPECT_EQ(app::GameGreen[249], 61);
  EXPECT_EQ(app::GameBlue[249], 63);
  EXPECT_EQ(app::GamePalette[255], 1326868);
  EXPECT_EQ(app::GameRed[255], 20);
  EXPECT_EQ(app::GameBlue[255], 20);
}

TEST(PaletteConversion, NearestCandidateWithRoundedBlueAndLowestIndexOnTies) {
  app::BuildGamePalette();
  struct Case {
    int r, g, b;
    int want;
  };
  const Case cases[] = {
      {0, 63, 0, 253},    // exact
      {63, 63, 0, 207},   // exact, first candidate
      {30, 30, 30, 214},  // the grey ramp 215..223 is never chosen
      {63, 63, 63, 239},  // 223 would be exact but is no candidate
      {0, 0, 0, 208},     // 208 (3 + 3 + 1) ties with 252 (0 + 0 + 7): lower index
      {0, 0, 63, 251},    // blue difference 3 rounds to 1
      {0, 0, 42, 250},
      {20, 63, 20, 255},  // the last candidate
      {3, 3, 6, 208},
      // Blue differences 1..5 against 253 (0, 63, 0) add 0, 1, 1, 1, 2; 246 is (0, 63, 12).
      {0, 63, 1, 253},
      {0, 63, 4, 253},  // 253: 1, 246: 3
      {0, 63, 5, 246},  // 253: 2, 246: 2 -> 246 is lower
      {0, 63, 7, 246},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(app::NearestGameColour(c.r, c.g, c.b), c.want);
  }
}

// A picture from rows of (column, value) pairs; everything else is 0.
app::Picture PictureWith(const std::vector<std::vector<std::pair<int, int>>>& rows) {
  app::Picture p{};
  for (size_t y = 0; y < rows.size(); ++y) {
    for (auto [x, v] : rows[y]) p[x][y] = v;
  }
  return p;
}

std::vector<uint8_t> Words(std::initializer_list<int> words) {
  std::vector<uint8_t> out;
  for (int w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// The bytes of row 0's items, between its row word and row 1, whose row and the rest are
// empty: 53 groups of three words and the end.
std::vector<uint8_t> FirstRowItems(const std::vector<uint8_t>& file) {
  const size_t tail = 53 * 6 + 4;
  if (file.size() < 2 + tail) return {};
  return {file.begin() + 2, file.end() - tail};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Encoding, RowsOfRunsAndGaps) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> row;
    std::vector<uint8_t> items;
  };
  std::vector<std::pair<int, int>> full;
  std::vector<uint8_t> fullItems = Words({285});
  for (int x = 0; x < 71; ++x) {
    full.push_back({x, 200 + x % 50});
    fullItems.push_back(static_cast<uint8_t>(200 + x % 50));
  }
  const Case cases[] = {
      {"empty", {}, Words({284, 1})},
      {"0 0 a b 0 c d",
       {{2, 11}, {3, 12}, {5, 13}, {6, 14}},
       Concat({Words({8, 9}), {11, 12}, Words({20, 9}), {13, 14}})},
      {"only the last column", {{70, 99}}, Concat({Words({280, 5}), {99}})},
      {"opaque from column 0", {{0, 7}, {1, 8}}, Concat({Words({9}), {7, 8}})},
      {"runs at both ends", {{0, 3}, {70, 4}}, Concat({Words({5}), {3}, Words({280, 5}), {4}})},
      {"no transparent pixel", full, fullItems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FirstRowItems(app::EncodeBytes(PictureWith({c.row}))), c.items);
  }
}

TEST(Encoding, WholeFileLayoutAndSizes) {
  app::Picture empty{};
  std::vector<uint8_t> file = app::EncodeBytes(empty);
  ASSERT_EQ(file.size(), 328u);
  for (int y = 0; y < 54; ++y) {
    std::vector<uint8_t> group(file.begin() + 6 * y, file.begin() + 6 * y + 6);
    EXPECT_EQ(group, Words({4 * y + 2, 284, 1})) << "row " << y;
  }
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), Words({7, 0}));

  app::Picture solid{};
  for (auto& column : solid) column.fill(255);
  EXPECT_EQ(app::EncodeBytes(solid).size(), 54u * 75 + 4);

  // Alternating from an opaque pixel: the largest encoding.
  app::Picture comb{};
  for (int x = 0; x < 71; x += 2) comb[x].fill(1);
  std::vector<uint8_t> largest = app::EncodeBytes(comb);
  EXPECT_EQ(largest.size(), 54u * 180 + 4);
  EXPECT_EQ(largest[0], 2);
  EXPECT_EQ(largest[1], 0);
  // Row 53's word sits right after row 52's 180 - 2 bytes of items.
  EXPECT_EQ(largest[53 * 180], 4 * 53 + 2);
}

TEST(PilotName, BaseNameAndBackupCommand) {
  struct Case {
    std::string answer, base;
  };
  const Case cases[] = {{"JOHN SMITH", "JOHN_SMI"},
                        {"ABCDEFGH.CHR", "ABCDEFGH"},
                        {"AB.C", "AB.C"},
                        {"", ""},
                        {" A", "_A"},
                        {"jones", "jones"}};
  for (const Case& c : cases) EXPECT_EQ(app::PilotBaseName(c.answer), c.base) << c.answer;

  EXPECT_EQ(app::BackupCommand("JOHN_SMI.CHR", "JOHN_SMI.BAK"),
            "COPY \"JOHN_SMI.CHR\" \"JOHN_SMI.BAK\" >NUL");
  // A name that cannot be quoted is never handed to the interpreter.
  EXPECT_EQ(app::BackupCommand("A\"&B.CHR", "A\"&B.BAK"), "");
}

}  // namespace
