// BIOS characters recognised on the graphics screen.
#include "host/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/picture.h"
#include "pc/pc.h"

namespace host::terminal {
namespace {

struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200);
  // As the BIOS writes a character in mode 13h.
  void Write(int column, int row, const std::string& text, uint8_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto& glyph = pc::Video::Font8x8()[static_cast<uint8_t>(text[i])];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const size_t at =
              static_cast<size_t>((row * 8 + y) * 320 + (column + static_cast<int>(i)) * 8 + x);
          pixels[at] = (glyph[static_cast<size_t>(y)] & (0x80 >> x)) ? colour : 0;
        }
      }
    }
  }
};

std::string Text(const std::vector<PictureText>& found) {
  std::string s;
  for (const PictureText& t : found) {
    s += std::to_string(t.row) + ":" + std::to_string(t.column) + "=" + static_cast<char>(t.code) +
         "/" + std::to_string(t.colour) + " ";
  }
  return s;
}

TEST(FindText, CharactersTheBiosWrote) {
  Screen s;
  s.Write(0, 0, "Pilot name?", 15);
  s.Write(30, 24, "y#", 200);
  EXPECT_EQ(Text(FindText(s.pixels)),
            "0:0=P/15 0:1=i/15 0:2=l/15 0:3=o/15 0:4=t/15 0:6=n/15 0:7=a/15 0:8=m/15 0:9=e/15 "
            "0:10=?/15 24:30=y/200 24:31=#/200 ");
}

TEST(FindText, PicturesAreNoText) {
  struct Case {
    const char* what;
    void (*paint)(Screen&);
  };
  const std::vector<Case> cases = {
      {"a gradient",
       [](Screen& s) {
         for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i / 320);
       }},
      {"solid colour",
       [](Screen& s) {
         for (auto& p : s.pixels) p = 9;
       }},
      {"a letter over a coloured background",
       [](Screen& s) {
         s.Write(3, 3, "A", 15);
         for (int y = 24; y < 32; ++y) {
           for (int x = 24; x < 32; ++x) {
             auto& p = s.pixels[static_cast<size_t>(y * 320 + x)];
             if (p == 0) p = 4;
           }
         }
       }},
      {"a letter in two colours",
       [](Screen& s) {
         s.Write(3, 3, "A", 15);
         for (int x = 24; x < 32; ++x) {
           auto& p = s.pixels[static_cast<size_t>(27 * 320 + x)];
           if (p != 0) p = 14;
         }
       }},
      {"block glyphs", [](Screen& s) { s.Write(5, 5, "\xDB\xDC\xB0\xC4", 15); }},
  };
  for (const Case& c : cases) {
    Screen s;
    c.paint(s);
    EXPECT_EQ(Text(FindText(s.pixels)), "") << c.what;
  }
}

TEST(FindText, ShownAsCharactersAmongSymbols) {
  Screen s;
  s.Write(0, 12, "YES", 15);
  Dac dac{};
  dac[15] = {63, 63, 63};
  PictureTarget target;
  target.columns = 80;  // two terminal cells a character across, one down
  target.rows = 25;
  target.text = FindText(s.pixels);
  const auto rows = SymbolPicture(s.pixels, dac, target);
  ASSERT_EQ(rows.size(), 25u);
  std::string plain;  // row 12 without its escape sequences
  const std::string& row = rows[12];
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      for (i += 2; i < row.size() && !(row[i] >= 0x40 && row[i] <= 0x7E);) ++i;
      continue;
    }
    plain += row[i];
  }
  EXPECT_EQ(plain.substr(0, 6), "Y E S ") << plain;
}

}  // namespace
}  // namespace host::terminal
