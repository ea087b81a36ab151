// Graphics screen to terminal images or character cells through chafa.
#include "host/terminal/picture.h"

#include <chafa.h>

#include <algorithm>
#include <optional>

#include "host/core/cp437.h"
#include "host/terminal/colors.h"

namespace host::terminal {
namespace {

// Turns a screen of palette indices into something a terminal can show, and guesses from the
// environment which form the terminal takes. Resample is the common step: it maps the indices
// through the palette, draws the selection frame and scales the result to RGB. SymbolCells hands
// that to chafa as solid blocks, lays the text over chafa's choice and returns cells, which
// SymbolChanges turns into escape sequences for just the parts that differ from the cells given as
// already shown. SymbolPicture builds on both for rows that stand alone. Nothing is kept between
// calls, so the caller holds the cells shown last.
std::string_view EnvValue(std::span<const std::string> environment, std::string_view name) {
  for (const std::string& e : environment) {
    // The '=' right after the name is part of the match, so TERM does not pick up a TERM_PROGRAM
    // entry. The first match wins.
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') {
      // The view points into the environment's own string and must not outlive it.
      return std::string_view(e).substr(name.size() + 1);
    }
  }
  // Callers cannot tell an absent variable from one set to nothing.
  return {};
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Sums over the rectangle [0, x) x [0, y) of each channel, for block means in constant time.
class Integral {
 public:
  // Row 0 and column 0 of the sums stay zero, which is why the table is one wider and one higher
  // than the picture: Mean can then take a block at the left or top edge without a special case.
  // Needs the colours of a whole picture.
  explicit Integral(const std::vector<Rgb>& rgb)
      : sums_(static_cast<size_t>((pc::kGraphicsWidth + 1) * (pc::kGraphicsHeight + 1))) {
    for (int y = 0; y < pc::kGraphicsHeight; ++y) {
      std::array<int64_t, 3> row{};
      for (int x = 0; x < pc::kGraphicsWidth; ++x) {
        const Rgb& p = rgb[static_cast<size_t>(y * pc::kGraphicsWidth + x)];
        row[0] += p.r;
        row[1] += p.g;
        row[2] += p.b;
        // The row so far plus everything above it. Rows go from top to bottom because each one
        // reads the sums of the row before.
        auto& s = At(x + 1, y + 1);
        const auto& above = At(x + 1, y);
        for (int c = 0; c < 3; ++c)
          s[static_cast<size_t>(c)] = above[static_cast<size_t>(c)] + row[static_cast<size_t>(c)];
      }
    }
  }
  // Mean colour of [x0, x1) x [y0, y1), times 1.
  std::array<double, 3> Mean(int x0, int y0, int x1, int y1) const {
    std::array<double, 3> m{};
    // The rectangle must not be empty, or n would be 0. Resample sees to that by making each block
    // at least one pixel wide and high.
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    for (size_t c = 0; c < 3; ++c) {
      // Takes away the parts left of x0 and above y0; their common corner has then gone twice, so
      // it is added back once.
      const int64_t s = At(x1, y1)[c] - At(x0, y1)[c] - At(x1, y0)[c] + At(x0, y0)[c];
      m[c] = static_cast<double>(s) / n;
    }
    return m;
  }

 private:
  std::array<int64_t, 3>& At(int x, int y) {
    return sums_[static_cast<size_t>(y * (pc::kGraphicsWidth + 1) + x)];
  }
  const std::array<int64_t, 3>& At(int x, int y) const {
    return sums_[static_cast<size_t>(y * (pc::kGraphicsWidth + 1) + x)];
  }
  std::vector<std::array<int64_t, 3>> sums_;
};

// Quadrant blocks: two by two picture cells to a character, and found in every font.
constexpr int kSymbolSubWidth = 2, kSymbolSubHeight = 2;
// chafa works on eight by eight pixels a character.
constexpr int kChafaCell = 8;

// The SGR parameters of a colour chafa picked (0xRRGGBB, or below 0 for none) as the terminal's
// colours allow: the nearest of the 6 x 6 x 6 cube and the grey ramp where there are 256 (never
// the sixteen, which the user's theme may have changed), else the nearest of the sixteen or
// eight.
std::string ColourParameters(int raw, ColorDepth depth, bool background) {
  // 39 and 49 select the terminal's default foreground and background.
  if (raw < 0) return background ? "49" : "39";
  const Rgb rgb{static_cast<uint8_t>((raw >> 16) & 255), static_cast<uint8_t>((raw >> 8) & 255),
                static_cast<uint8_t>(raw & 255)};
  const std::string kind = background ? "48" : "38";
  switch (depth) {
    case ColorDepth::True:
      return kind + ";2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
             std::to_string(rgb.b);
    case ColorDepth::Indexed256:
      return kind + ";5;" + std::to_string(Nearest256(rgb));
    case ColorDepth::Indexed16:
    case ColorDepth::Bright8: {
      // For colour 12, Indexed16 gives 94 as a foreground and Bright8 gives 1;34, bold plus colour
      // 4; as a background both give 104. The bold does not leak into the next cell, since every
      // look built here starts with a reset (0).
      const int c = NearestAnsi(rgb, 16);
      if (c < 8) return std::to_string((background ? 40 : 30) + c);
      if (!background && depth == ColorDepth::Bright8) return "1;" + std::to_string(30 + c - 8);
      return std::to_string((background ? 100 : 90) + c - 8);
    }
    case ColorDepth::Indexed8:
      return std::to_string((background ? 40 : 30) + NearestAnsi(rgb, 8));
  }
  return "0";
}

// Appends one code point as one to four bytes: the lead byte tells the length and each later byte
// carries six bits. U+2588 becomes E2 96 88. The value is not checked, so it must be a valid code
// point.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The look and character of every cell.
std::vector<SymbolCell> SymbolCellsOf(ChafaCanvas* canvas, ColorDepth depth, int columns, int rows,
                                      const std::vector<PictureText>& text, const Dac& dac) {
  // Characters over the picture: each character cell of the graphics screen covers a block
  // of terminal cells; its character goes in the first, the rest stay blank.
  struct Overlay {
    // 0 marks a cell no text reaches; such a cell shows the picture.
    char32_t glyph = 0;
    std::string look;
  };
  std::vector<Overlay> overlay(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  // The text's palette colour is kept only where there are 256 colours or more; below that the
  // text is bright white. The background is black in each case.
  auto looks = [&](const PictureText& t) {
    const auto& d = dac[t.colour];
    const Rgb rgb{Dac8(d[0]), Dac8(d[1]), Dac8(d[2])};
    std::string fg;
    switch (depth) {
      case ColorDepth::True:
        fg = "38;2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
             std::to_string(rgb.b);
        break;
      case ColorDepth::Indexed256:
        fg = "38;5;" + std::to_string(Nearest256(rgb));
        break;
      case ColorDepth::Bright8:
        fg = "1;37";
        break;
      default:
        fg = "97";
        break;
    }
    return "\x1b[0;" + fg + ";" + ColourParameters(0, depth, true) + "m";
  };
  // Every terminal cell a character's pixels reach is cleared first, then each character
  // goes in the first cell of its block.
  for (const PictureText& t : text) {
    // The start is rounded down and the end up, so the block takes in cells the character covers
    // only in part. With 50 columns, character column 1 spans cells 1 and 2, and column 2 spans
    // cells 2 and 3.
    const int c0 = t.column * columns / 40, c1 = ((t.column + 1) * columns + 39) / 40;
    const int r0 = t.row * rows / 25, r1 = ((t.row + 1) * rows + 24) / 25;
    const std::string look = looks(t);
    for (int r = r0; r < r1 && r < rows; ++r) {
      for (int c = c0; c < c1 && c < columns; ++c) {
        Overlay& o = overlay[static_cast<size_t>(r * columns + c)];
        // Where blocks overlap, the first character's look stays on the blank.
        if (o.glyph == 0) o = {U' ', look};
      }
    }
  }
  // A second pass, because neighbouring blocks can share a cell: were glyphs placed in the first
  // pass, the blanks of one character could keep the next one's glyph out or be mixed with it.
  // When two characters have the same first cell, the later one in the list shows.
  for (const PictureText& t : text) {
    const int c0 = t.column * columns / 40, r0 = t.row * rows / 25;
    if (c0 < columns && r0 < rows) {
      overlay[static_cast<size_t>(r0 * columns + c0)] = {kCp437[t.code], looks(t)};
    }
  }
  std::vector<SymbolCell> out(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const size_t i = static_cast<size_t>(row * columns + column);
      const Overlay& o = overlay[i];
      if (o.glyph != 0) {
        out[i] = {o.look, o.glyph};
        continue;
      }
      // A colour chafa leaves at -1 becomes the terminal's default in ColourParameters.
      int fg = -1, bg = -1;
      chafa_canvas_get_raw_colors_at(canvas, column, row, &fg, &bg);
      out[i] = {"\x1b[0;" + ColourParameters(fg, depth, false) + ";" +
                    ColourParameters(bg, depth, true) + "m",
                static_cast<char32_t>(chafa_canvas_get_char_at(canvas, column, row))};
    }
  }
  return out;
}
}  // namespace

std::vector<uint8_t> Resample(std::span<const uint8_t> pixels, const Dac& dac, int width,
                              int height, std::optional<FramePosition> frame) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (width <= 0 || height <= 0) return out;
  std::vector<Rgb> rgb(static_cast<size_t>(pc::kGraphicsWidth * pc::kGraphicsHeight));
  for (size_t i = 0; i < rgb.size(); ++i) {
    // Pixels past the end of a short input count as index 0.
    const auto& d = dac[i < pixels.size() ? pixels[i] : 0];
    rgb[i] = {Dac8(d[0]), Dac8(d[1]), Dac8(d[2])};
  }
  if (frame) {
    // Reads the palette index, never the colour already written to rgb, so marking a pixel twice
    // gives the same result. Points off the picture are skipped, so a frame may hang over an edge.
    auto mark = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= pc::kGraphicsWidth || y >= pc::kGraphicsHeight) return;
      const size_t i = static_cast<size_t>(y * pc::kGraphicsWidth + x);
      // The picture's own colour under the line is the pixel with the exclusive-or undone.
      const auto& d = dac[static_cast<uint8_t>((i < pixels.size() ? pixels[i] : 0) ^ 15)];
      // Weighs the 6-bit channels by brightness and splits at half. Pure green (0, 63, 0) gives
      // 3717 and gets a black line; magenta (63, 0, 63) gives 2583 and gets a white one.
      const int luma = 30 * d[0] + 59 * d[1] + 11 * d[2];  // of 6300
      rgb[i] = luma >= 3150 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    };
    for (int i = 0; i < kFrameWidth; ++i) {
      mark(frame->x + i, frame->y);
      mark(frame->x + i, frame->y + kFrameHeight - 1);
    }
    // The corners belong to the top and bottom edges already.
    for (int j = 1; j < kFrameHeight - 1; ++j) {
      mark(frame->x, frame->y + j);
      mark(frame->x + kFrameWidth - 1, frame->y + j);
    }
  }
  // The sums are needed only here: when neither side shrinks, no block is larger than one pixel
  // and the branch that reads them is not entered.
  const bool shrinks = width < pc::kGraphicsWidth || height < pc::kGraphicsHeight;
  std::optional<Integral> sums;
  if (shrinks) sums.emplace(rgb);
  for (int oy = 0; oy < height; ++oy) {
    // Block bounds in source pixels. At width 160, output column 3 covers source columns 6 and 7;
    // at width 640, output column 5 covers column 2 alone, and max keeps a block from being empty
    // when the picture grows.
    const int y0 = oy * pc::kGraphicsHeight / height;
    const int y1 = std::max(y0 + 1, (oy + 1) * pc::kGraphicsHeight / height);
    for (int ox = 0; ox < width; ++ox) {
      const int x0 = ox * pc::kGraphicsWidth / width;
      const int x1 = std::max(x0 + 1, (ox + 1) * pc::kGraphicsWidth / width);
      Rgb pick = rgb[static_cast<size_t>(y0 * pc::kGraphicsWidth + x0)];
      if (x1 - x0 > 1 || y1 - y0 > 1) {
        // Compare with the block and its neighbours, so a line filling half a block still
        // stands out from what lies around it.
        const int bw = x1 - x0, bh = y1 - y0;
        const auto mean = sums->Mean(std::max(0, x0 - bw), std::max(0, y0 - bh),
                                     std::min(pc::kGraphicsWidth, x1 + bw),
                                     std::min(pc::kGraphicsHeight, y1 + bh));
        // Below any squared distance, so the first pixel is taken even in a flat block; on a tie
        // the earlier pixel stays.
        double best = -1;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const Rgb& p = rgb[static_cast<size_t>(y * pc::kGraphicsWidth + x)];
            const double dr = p.r - mean[0], dg = p.g - mean[1], db = p.b - mean[2];
            const double d = dr * dr + dg * dg + db * db;
            if (d > best) {
              best = d;
              pick = p;
            }
          }
        }
      }
      uint8_t* o =
          &out[(static_cast<size_t>(oy) * static_cast<size_t>(width) + static_cast<size_t>(ox)) *
               3];
      o[0] = pick.r;
      o[1] = pick.g;
      o[2] = pick.b;
    }
  }
  return out;
}

// The name in TERM is tested as well as the variables, so a multiplexer is still noticed where
// only TERM was passed on.
bool InMultiplexer(std::span<const std::string> environment) {
  const std::string_view term = EnvValue(environment, "TERM");
  return !EnvValue(environment, "TMUX").empty() || !EnvValue(environment, "STY").empty() ||
         term.starts_with("screen") || term.starts_with("tmux");
}

// Goes from the surest sign to the weakest. An unknown KORVAN_GRAPHICS value falls through to the
// guess. The multiplexer test must come before the terminal tests, because a shell inside tmux can
// inherit KITTY_WINDOW_ID from the kitty window around it.
PictureMode DetectPictureMode(std::span<const std::string> environment) {
  const std::string_view forced = EnvValue(environment, "KORVAN_GRAPHICS");
  if (forced == "kitty") return PictureMode::Kitty;
  if (forced == "sixel") return PictureMode::Sixel;
  if (forced == "symbols") return PictureMode::Symbols;
  const std::string_view term = EnvValue(environment, "TERM");
  if (InMultiplexer(environment)) return PictureMode::Symbols;
  const std::string_view program = EnvValue(environment, "TERM_PROGRAM");
  if (Contains(term, "kitty") || !EnvValue(environment, "KITTY_WINDOW_ID").empty() ||
      program == "WezTerm" || program == "ghostty" || Contains(term, "ghostty")) {
    return PictureMode::Kitty;
  }
  if (Contains(term, "mlterm") || Contains(term, "foot") || Contains(term, "yaft") ||
      Contains(term, "contour")) {
    return PictureMode::Sixel;
  }
  return PictureMode::Symbols;
}

// COLORTERM outranks the colour count, since many terminals with true colour still report 256. A
// count below 16, zero and negative ones included, gives Indexed8; Bright8 is not returned from
// here.
ColorDepth DetectColorDepth(std::span<const std::string> environment, int colors) {
  const std::string_view colorterm = EnvValue(environment, "COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit" || colors >= (1 << 24)) {
    return ColorDepth::True;
  }
  if (colors >= 256) return ColorDepth::Indexed256;
  if (colors >= 16) return ColorDepth::Indexed16;
  return ColorDepth::Indexed8;
}

std::string ErasePictures(PictureMode mode) {
  // q=2 keeps the terminal from answering, as a reply would arrive among the keys.
  if (mode == PictureMode::Kitty) return "\x1b_Ga=d,d=A,q=2\x1b\\";  // images and their data
  return {};
}

ImageGeometry ImageSize(const PictureTarget& target) {
  // Sizes below 1 count as 1, which also keeps the divisions below from dividing by zero.
  const int columns = std::max(1, target.columns), rows = std::max(1, target.rows);
  int cw = std::max(1, target.cellWidth), ch = std::max(1, target.cellHeight);
  if (target.mode == PictureMode::Kitty) {
    // Rounded up, so that the limit itself never costs a pixel: 100 columns give 4 pixels a cell
    // and 400 in all, where 3 would give 300, fewer than the picture's 320. At 80 x 25 the limit
    // is 4 x 8, exactly the picture.
    cw = std::min(cw, (pc::kGraphicsWidth + columns - 1) / columns);
    ch = std::min(ch, (pc::kGraphicsHeight + rows - 1) / rows);
  }
  return {columns * cw, rows * ch, cw, ch};
}

std::vector<SymbolCell> SymbolCells(std::span<const uint8_t> pixels, const Dac& dac,
                                    const PictureTarget& target) {
  const int columns = std::max(1, target.columns), rows = std::max(1, target.rows);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  // chafa picks the symbols and their two colours from the full colours; the colours go to the
  // terminal's own afterwards, each to its nearest.
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  // Dithering and preprocessing are off because both would alter colours Resample has already
  // chosen.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_work_factor(config, 1.0f);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                            CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
  chafa_canvas_config_set_symbol_map(config, symbols);
  // Pick the two by two cells here, then hand chafa whole blocks, so its own scaling has
  // nothing left to blur.
  const int subW = columns * kSymbolSubWidth, subH = rows * kSymbolSubHeight;
  const std::vector<uint8_t> small = Resample(pixels, dac, subW, subH, target.frame);
  // Each picked colour becomes a solid block of 4 x 4 pixels, so chafa sees quadrants with sharp
  // edges. Pixel x = 13 reads picked column 3, the right half of cell 1.
  const int width = columns * kChafaCell, height = rows * kChafaCell;
  std::vector<uint8_t> image(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  const int bx = kChafaCell / kSymbolSubWidth, by = kChafaCell / kSymbolSubHeight;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t from =
          (static_cast<size_t>(y / by) * static_cast<size_t>(subW) + static_cast<size_t>(x / bx)) *
          3;
      const size_t to =
          (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
      std::copy_n(&small[from], 3, &image[to]);
    }
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, image.data(), width, height, width * 3);
  // The cells are read out of the canvas, so this must come before it is released.
  std::vector<SymbolCell> out =
      SymbolCellsOf(canvas, target.depth, columns, rows, target.text, dac);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  return out;
}

std::string SymbolChanges(std::span<const SymbolCell> was, std::span<const SymbolCell> now,
                          int columns, int rows) {
  // A gap of a few unchanged cells costs less sent again than a cursor move over it.
  constexpr int kGap = 3;
  // When the sizes differ, changed() answers before it looks at was, which may be empty. now must
  // hold rows x columns cells.
  const bool all = was.size() != now.size();
  auto changed = [&](int row, int column) {
    const size_t i = static_cast<size_t>(row * columns + column);
    return all || !(was[i] == now[i]);
  };
  std::string out;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns;) {
      if (!changed(row, column)) {
        ++column;
        continue;
      }
      int end = column + 1;  // one past the run's last changed cell
      // Joins changed cells that lie close together into one run. If the last change is at column
      // 4, end is 5 and the search goes up to column 8: a change there joins over the three
      // unchanged cells 5 to 7, and the search goes on from the new end.
      for (int next = end; next < columns && next <= end + kGap; ++next) {
        if (changed(row, next)) end = next + 1;
      }
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      // Empty at the start of each run, so a run sets its look at its first cell and repeats it
      // only when it changes.
      std::string pen;
      for (; column < end; ++column) {
        const SymbolCell& c = now[static_cast<size_t>(row * columns + column)];
        if (c.look != pen) {
          out += c.look;
          pen = c.look;
        }
        AppendUtf8(out, c.glyph);
      }
    }
  }
  // Leaves the terminal with plain colours; with no change at all the result stays empty.
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

std::vector<std::string> SymbolPicture(std::span<const uint8_t> pixels, const Dac& dac,
                                       const PictureTarget& target) {
  // The same limits as in SymbolCells, so that each row's slice below falls inside the cells it
  // returned.
  const int columns = std::max(1, target.columns), rows = std::max(1, target.rows);
  const std::vector<SymbolCell> cells = SymbolCells(pixels, dac, target);
  std::vector<std::string> out;
  for (int row = 0; row < rows; ++row) {
    const auto line =
        std::span(cells).subspan(static_cast<size_t>(row * columns), static_cast<size_t>(columns));
    // With nothing to compare against, the whole row is sent as one run that begins with a move to
    // row 1, column 1. Its first three bytes (Esc, [ and 1) are then replaced, so the row with
    // index 11 begins with a move to row 12.
    out.push_back(SymbolChanges({}, line, columns, 1));
    // The row's own place.
    out.back().replace(0, 3, "\x1b[" + std::to_string(row + 1));
  }
  return out;
}

}  // namespace host::terminal
