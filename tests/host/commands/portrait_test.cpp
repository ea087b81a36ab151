// Pilot portraits read back from character files: the good encodings and every broken one
// named with what is wrong.
#include "host/commands/portrait.h"

#include <gtest/gtest.h>

namespace {

std::string Words(std::initializer_list<int> words) {
  std::string out;
  for (const int w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8 & 0xFF);
  }
  return out;
}
int Row(int y) {
  return 4 * y + 2;
}
int Column(int x) {
  return 4 * x;
}
int RunOf(int n) {
  return 4 * n + 1;
}
constexpr int kEnd = 7;

std::string Pilot(const std::string& picture) {
  return std::string(host::kPortraitOffset, 'g') + picture + "tail of the game's data";
}

TEST(Portrait, ReadsRowsColumnsAndRunsAndCountsForeignBytes) {
  std::string error;
  // Row 0: 3 pixels from column 0; row 2: 2 pixels from column 69, one of them below 207;
  // row 53: an empty row as the program writes it (column 71, a run of 0).
  const std::string picture = Words({Row(0), RunOf(3)}) + "\xD0\xD1\xD2" +
                              Words({Row(2), Column(69), RunOf(2)}) + "\x05\xFF" +
                              Words({Row(53), Column(71), RunOf(0), kEnd, 0});
  const auto p = host::ReadPortrait(Pilot(picture), error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->pixels[0][0], 0xD0);
  EXPECT_EQ(p->pixels[0][2], 0xD2);
  EXPECT_EQ(p->pixels[0][3], 0);
  EXPECT_EQ(p->pixels[1][0], 0);
  EXPECT_EQ(p->pixels[2][69], 5);
  EXPECT_EQ(p->pixels[2][70], 0xFF);
  EXPECT_EQ(p->foreign, 1);
}

TEST(Portrait, EveryBrokenEncodingIsNamed) {
  struct Case {
    const char* what;
    std::string file;
    const char* problem;
  };
  const std::string at = std::to_string(host::kPortraitOffset);
  const Case cases[] = {
      {"no picture at all", std::string(host::kPortraitOffset, 'g'), "too short for a picture"},
      {"a short file", std::string(100, 'g'), "too short for a picture: 100 bytes"},
      {"another tournament", Pilot(Words({Row(0) + 1})), "the byte at 1560 is 3, not 2"},
      {"a row out of order", Pilot(Words({Row(0), RunOf(0), Row(5), Row(4), kEnd})),
       "row 4 comes after row 5 at byte 1566"},
      {"a row twice", Pilot(Words({Row(0), Row(0), kEnd})), "row 0 comes after row 0"},
      {"a row past the last", Pilot(Words({Row(0), Row(54), kEnd})),
       "row 54 is past the last row, 53"},
      {"a run past column 70", Pilot(Words({Row(0), Column(70), RunOf(2)}) + "\xD0\xD0"),
       "a run of 2 from column 70 reaches past the last column, 70"},
      {"a column past the last", Pilot(Words({Row(0), Column(72), kEnd})),
       "column 72 is past the last column, 70"},
      {"a column going back",
       Pilot(Words({Row(0), RunOf(5)}) + "\xD0\xD0\xD0\xD0\xD0" + Words({Column(2), kEnd})),
       "column 2 goes back from column 5"},
      {"no end word", Pilot(Words({Row(0), RunOf(1)}) + "\xD0").substr(0, 1560 + 5),
       "the file ends before the picture's end word"},
      {"a run cut by the end of the file", Pilot(Words({Row(0), RunOf(9)})).substr(0, 1560 + 6),
       "the file ends inside a run"},
      {"an unknown word", Pilot(Words({Row(0), 11})), "an unknown word 11"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(host::ReadPortrait(c.file, problem)) << c.what;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(Portrait, TheSheetShowsGameColoursTheMarkedColourAndTheCheckerboard) {
  host::GameColours game{};
  game[210] = {63, 32, 1};
  host::Portrait p;
  p.pixels[0][0] = 210;
  p.pixels[0][1] = 9;
  const host::Sheet sheet = host::ContactSheet({{"A.CHR", p}, {"B.CHR", p}}, game);
  auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * sheet.width + x) * 3;
    return std::array<uint8_t, 3>{sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]};
  };
  for (const int n : {0, 1}) {
    const auto [x, y] = host::SheetOrigin(n);
    const int s = host::kSheetScale;
    EXPECT_EQ(pixel(x, y), (std::array<uint8_t, 3>{255, 130, 4}));  // 6 to 8 bits
    EXPECT_EQ(pixel(x + s - 1, y + s - 1), (std::array<uint8_t, 3>{255, 130, 4}));
    EXPECT_EQ(pixel(x + s, y), host::kMarkedColour);
    EXPECT_EQ(pixel(x + 2 * s, y), host::kCheckerLight);
    EXPECT_EQ(pixel(x + 3 * s, y), host::kCheckerDark);
    EXPECT_EQ(pixel(x + 2 * s, y + s), host::kCheckerDark);
  }
  EXPECT_GE(sheet.width, host::SheetOrigin(1)[0] + host::kPortraitWidth * host::kSheetScale);
}

}  // namespace
