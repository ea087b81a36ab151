// Reading pilot portraits back from character files, and the sheets that show them.
#include "host/commands/portrait.h"

#include <algorithm>

#include "gamecolours/gamecolours.h"
#include "pc/video.h"

namespace host {
namespace {

constexpr int kEndWord = 7;
constexpr int kGlyph = 8;
constexpr int kCellWidth = kPortraitWidth * kSheetScale;
constexpr int kNameHeight = kGlyph + 4;
constexpr int kCellHeight = kPortraitHeight * kSheetScale + kNameHeight;
constexpr std::array<uint8_t, 3> kBackground = {255, 255, 255}, kInk = {0, 0, 0};

std::string At(size_t offset) {
  return " at byte " + std::to_string(offset);
}

}  // namespace

GameColours TheGameColours() {
  GameColours colours{};
  for (int k = gamecolours::kFirst; k <= 255; ++k) {
    colours[static_cast<size_t>(k)] = {static_cast<uint8_t>(gamecolours::Red(k)),
                                       static_cast<uint8_t>(gamecolours::Green(k)),
                                       static_cast<uint8_t>(gamecolours::Blue(k))};
  }
  return colours;
}

std::optional<Portrait> ReadPortrait(std::string_view file, std::string& problem) {
  if (file.size() <= kPortraitOffset) {
    problem = "too short for a picture: " + std::to_string(file.size()) +
              " bytes, and the picture starts at byte " + std::to_string(kPortraitOffset);
    return std::nullopt;
  }
  if (const auto first = static_cast<uint8_t>(file[kPortraitOffset]); first != 2) {
    problem = "holds no picture: the byte at " + std::to_string(kPortraitOffset) + " is " +
              std::to_string(first) + ", not 2 (a pilot of another tournament)";
    return std::nullopt;
  }
  Portrait portrait;
  int row = -1, column = 0;
  size_t at = kPortraitOffset;
  for (;;) {
    if (at + 2 > file.size()) {
      problem = "broken picture: the file ends before the picture's end word";
      return std::nullopt;
    }
    const size_t wordAt = at;
    const int word = static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8;
    at += 2;
    const int value = word >> 2;
    switch (word & 3) {
      case 2:  // a row
        if (value <= row) {
          problem = "broken picture: row " + std::to_string(value) + " comes after row " +
                    std::to_string(row) + At(wordAt);
          return std::nullopt;
        }
        if (value >= kPortraitHeight) {
          problem = "broken picture: row " + std::to_string(value) + " is past the last row, " +
                    std::to_string(kPortraitHeight - 1) + At(wordAt);
          return std::nullopt;
        }
        row = value;
        column = 0;
        break;
      case 0:  // a column
        if (row < 0) {
          problem = "broken picture: a column word before the first row" + At(wordAt);
          return std::nullopt;
        }
        if (value < column || value > kPortraitWidth) {
          problem =
              "broken picture: column " + std::to_string(value) +
              (value < column ? " goes back from column " + std::to_string(column)
                              : " is past the last column, " + std::to_string(kPortraitWidth - 1)) +
              At(wordAt);
          return std::nullopt;
        }
        column = value;
        break;
      case 1:  // a run of pixel bytes
        if (row < 0) {
          problem = "broken picture: a run before the first row" + At(wordAt);
          return std::nullopt;
        }
        if (column + value > kPortraitWidth) {
          problem = "broken picture: a run of " + std::to_string(value) + " from column " +
                    std::to_string(column) + " reaches past the last column, " +
                    std::to_string(kPortraitWidth - 1) + At(wordAt);
          return std::nullopt;
        }
        if (at + static_cast<size_t>(value) > file.size()) {
          problem = "broken picture: the file ends inside a run" + At(wordAt);
          return std::nullopt;
        }
        for (int i = 0; i < value; ++i) {
          const auto pixel = static_cast<uint8_t>(file[at++]);
          portrait.pixels[static_cast<size_t>(row)][static_cast<size_t>(column++)] = pixel;
          if (pixel != 0 && pixel < kFirstGameColour) ++portrait.foreign;
        }
        break;
      default:
        if (word != kEndWord) {
          problem = "broken picture: an unknown word " + std::to_string(word) + At(wordAt);
          return std::nullopt;
        }
        return portrait;
    }
  }
}

std::optional<std::array<uint8_t, 3>> PixelColour(uint8_t index, const GameColours& game) {
  if (index == 0) return std::nullopt;
  if (index < kFirstGameColour) return kMarkedColour;
  std::array<uint8_t, 3> rgb{};
  for (size_t c = 0; c < 3; ++c) {
    const uint8_t six = game[index][c] & 63;
    rgb[c] = static_cast<uint8_t>(six << 2 | six >> 4);
  }
  return rgb;
}

std::array<int, 2> SheetOrigin(int n) {
  return {kSheetGap + (n % kSheetColumns) * (kCellWidth + kSheetGap),
          kSheetGap + (n / kSheetColumns) * (kCellHeight + kSheetGap)};
}

namespace {

// A sheet of the given size in the background colour.
Sheet BlankSheet(int width, int height) {
  Sheet sheet;
  sheet.width = width;
  sheet.height = height;
  sheet.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t at = 0; at < sheet.rgb.size(); at += 3) {
    std::copy(kBackground.begin(), kBackground.end(),
              sheet.rgb.begin() + static_cast<ptrdiff_t>(at));
  }
  return sheet;
}

void Put(Sheet& sheet, int x, int y, const std::array<uint8_t, 3>& c) {
  if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return;
  std::copy(c.begin(), c.end(),
            sheet.rgb.begin() + (static_cast<ptrdiff_t>(y) * sheet.width + x) * 3);
}

// The portrait enlarged `scale` times with its top-left pixel at (left, top).
void DrawPortrait(Sheet& sheet, const Portrait& p, int left, int top, int scale,
                  const GameColours& game) {
  for (int row = 0; row < kPortraitHeight; ++row) {
    for (int column = 0; column < kPortraitWidth; ++column) {
      const auto colour =
          PixelColour(p.pixels[static_cast<size_t>(row)][static_cast<size_t>(column)], game);
      const auto& shown =
          colour ? *colour : ((row + column) % 2 == 0 ? kCheckerLight : kCheckerDark);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          Put(sheet, left + column * scale + dx, top + row * scale + dy, shown);
        }
      }
    }
  }
}

// A name beneath a portrait enlarged kSheetScale times, cut to the portrait's width.
void DrawName(Sheet& sheet, const std::string& name, int left, int top) {
  const auto& font = pc::Video::Font8x8();
  const int fits = kCellWidth / kGlyph;
  const int y0 = top + kPortraitHeight * kSheetScale + 3;
  for (int i = 0; i < std::min<int>(fits, static_cast<int>(name.size())); ++i) {
    const auto& glyph = font[static_cast<uint8_t>(name[static_cast<size_t>(i)])];
    for (int gy = 0; gy < kGlyph; ++gy) {
      for (int gx = 0; gx < kGlyph; ++gx) {
        if ((glyph[static_cast<size_t>(gy)] >> (7 - gx) & 1) != 0)
          Put(sheet, left + i * kGlyph + gx, y0 + gy, kInk);
      }
    }
  }
}

}  // namespace

Sheet ContactSheet(const std::vector<std::pair<std::string, Portrait>>& portraits,
                   const GameColours& game) {
  const int count = std::max<int>(1, static_cast<int>(portraits.size()));
  const int columns = std::min(count, kSheetColumns);
  const int rows = (count + kSheetColumns - 1) / kSheetColumns;
  Sheet sheet = BlankSheet(kSheetGap + columns * (kCellWidth + kSheetGap),
                           kSheetGap + rows * (kCellHeight + kSheetGap));
  for (size_t n = 0; n < portraits.size(); ++n) {
    const auto [left, top] = SheetOrigin(static_cast<int>(n));
    DrawPortrait(sheet, portraits[n].second, left, top, kSheetScale, game);
    DrawName(sheet, portraits[n].first, left, top);
  }
  return sheet;
}

std::array<int, 2> PreviewOrigin(int n, int scale) {
  const int left = kSheetGap + n * (kCellWidth + kSheetGap + kPortraitWidth + kSheetGap);
  return {scale == 1 ? left + kCellWidth + kSheetGap : left, kSheetGap};
}

Sheet PreviewSheet(const std::vector<std::pair<std::string, Portrait>>& portraits,
                   const GameColours& game) {
  const int count = static_cast<int>(portraits.size());
  Sheet sheet = BlankSheet(PreviewOrigin(count, kSheetScale)[0], kCellHeight + 2 * kSheetGap);
  for (int n = 0; n < count; ++n) {
    const auto& [name, portrait] = portraits[static_cast<size_t>(n)];
    for (const int scale : {kSheetScale, 1}) {
      const auto [left, top] = PreviewOrigin(n, scale);
      DrawPortrait(sheet, portrait, left, top, scale, game);
    }
    DrawName(sheet, name, PreviewOrigin(n, kSheetScale)[0], kSheetGap);
  }
  return sheet;
}

}  // namespace host
