// Pilot portraits as the game's character files hold them: the run-length picture from byte
// 1560, read back into its 71 x 54 palette indices, and a contact sheet of several.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr int kPortraitWidth = 71, kPortraitHeight = 54;
// Where the picture starts in a character file; its first byte (the low byte of the first row
// word) is 2 for the tournament whose files hold a picture there.
inline constexpr size_t kPortraitOffset = 1560;
// The first palette index of the game's own colours; lower bytes are not game colours.
inline constexpr int kFirstGameColour = 207;

// The game palette as the program defines it, in 6-bit components (entries below 207 unused).
using GameColours = std::array<std::array<uint8_t, 3>, 256>;
// The game's colours where the program takes them from (the gamecolours leaf).
GameColours TheGameColours();

struct Portrait {
  // Palette indices, [row][column]; 0 is transparent.
  std::array<std::array<uint8_t, kPortraitWidth>, kPortraitHeight> pixels{};
  int foreign = 0;  // pixels of bytes 1..206, which are not game colours
};

// Reads the portrait of a character file; on a file without one (too short, another
// tournament's file, a broken encoding) returns nothing and says what is wrong.
std::optional<Portrait> ReadPortrait(std::string_view file, std::string& problem);

// The colour a portrait pixel shows in: the game palette from 207 on (8-bit components), the
// marked colour for bytes below 207, nothing for a transparent pixel.
inline constexpr std::array<uint8_t, 3> kMarkedColour = {255, 0, 255};
std::optional<std::array<uint8_t, 3>> PixelColour(uint8_t index, const GameColours& game);

// The contact sheet: portraits enlarged kSheetScale times in rows of at most kSheetColumns,
// each with its name beneath in the 8 x 8 ROM font, transparent pixels on a checkerboard of
// two greys (squares of one portrait pixel).
inline constexpr int kSheetScale = 3;
inline constexpr int kSheetColumns = 4;
inline constexpr int kSheetGap = 8;
inline constexpr std::array<uint8_t, 3> kCheckerLight = {204, 204, 204},
                                        kCheckerDark = {153, 153, 153};
struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
};
// The top-left pixel of the n-th portrait (from 0) on a sheet.
std::array<int, 2> SheetOrigin(int n);
Sheet ContactSheet(const std::vector<std::pair<std::string, Portrait>>& portraits,
                   const GameColours& game);

// put's preview: portraits side by side, each enlarged kSheetScale times with its name beneath
// and at its own size to the right of that, so both the detail and the look in the game show.
// The top-left pixel of the n-th portrait (from 0) at a scale of kSheetScale or 1.
std::array<int, 2> PreviewOrigin(int n, int scale);
Sheet PreviewSheet(const std::vector<std::pair<std::string, Portrait>>& portraits,
                   const GameColours& game);

}  // namespace host
