// The 320 x 200 graphics screen on a terminal: kitty or sixel images where the terminal takes
// them, else character cells drawn by chafa.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/terminal/frame.h"
#include "host/terminal/glyphs.h"
#include "pc/video.h"

namespace host::terminal {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

enum class PictureMode { Symbols, Sixel, Kitty };
// Bright8: eight colours in terminfo, but a terminal that shows the bright eight through bold
// (foregrounds) and the codes 100-107 (backgrounds), as xterm and its kin do.
enum class ColorDepth { True, Indexed256, Indexed16, Bright8, Indexed8 };

struct PictureTarget {
  PictureMode mode = PictureMode::Symbols;
  ColorDepth depth = ColorDepth::Indexed256;
  int columns = 80, rows = 25;         // cells the picture covers, from the top-left corner
  int cellWidth = 8, cellHeight = 16;  // pixels of one cell (image modes)
  std::optional<FramePosition> frame;  // the selection frame, drawn to stand out
  std::vector<PictureText> text;       // BIOS characters, shown as characters (symbols only)
};

// The picture's pixels (palette indices, 320 x 200) in 8-bit RGB at the given size, three bytes
// a pixel. Growing repeats pixels, so every pixel keeps at least one. Shrinking picks from each
// block of pixels the one that stands out most from its surroundings, so a line one pixel thick
// (the selection frame) is kept rather than averaged away. With `frame`, the frame's outline is
// drawn black or white, whichever stands out from the picture under it.
std::vector<uint8_t> Resample(std::span<const uint8_t> pixels, const Dac& dac, int width,
                              int height, std::optional<FramePosition> frame = std::nullopt);

// How the terminal that `environment` describes takes pictures. KORVAN_GRAPHICS (kitty, sixel,
// symbols) overrides the guess; inside tmux or screen only symbols get through reliably.
PictureMode DetectPictureMode(std::span<const std::string> environment);
// Whether a terminal multiplexer (tmux, screen) stands between the program and the terminal.
bool InMultiplexer(std::span<const std::string> environment);
ColorDepth DetectColorDepth(std::span<const std::string> environment, int colors);

// The size in pixels of the image an image mode sends for `target`, and each cell's share of
// it: sixels are in the terminal's own pixels; a kitty image is scaled by the terminal, so it
// needs no more pixels than the picture has (every pixel at least once, which matters over a
// slow line).
struct ImageGeometry {
  int width = 0, height = 0, cellWidth = 1, cellHeight = 1;
  friend bool operator==(const ImageGeometry&, const ImageGeometry&) = default;
};
ImageGeometry ImageSize(const PictureTarget& target);

// One cell of the picture in symbols: its colours (an SGR sequence that starts afresh) and
// its character.
struct SymbolCell {
  std::string look;
  char32_t glyph = U' ';
  friend bool operator==(const SymbolCell&, const SymbolCell&) = default;
};

// The picture in symbols (through chafa), row after row of `target`'s cells.
std::vector<SymbolCell> SymbolCells(std::span<const uint8_t> pixels, const Dac& dac,
                                    const PictureTarget& target);
// The bytes that bring the terminal from showing `was` to showing `now` (all of it when `was`
// is not the same size), the picture's top-left in the terminal's top-left cell.
std::string SymbolChanges(std::span<const SymbolCell> was, std::span<const SymbolCell> now,
                          int columns, int rows);
// One string a row of cells, each standing alone (placing itself and setting every colour it
// uses).
std::vector<std::string> SymbolPicture(std::span<const uint8_t> pixels, const Dac& dac,
                                       const PictureTarget& target);

// Bytes that take every image away again (kitty keeps them apart from the text).
std::string ErasePictures(PictureMode mode);

}  // namespace host::terminal
