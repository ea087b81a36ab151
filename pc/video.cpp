// The video adapter: mode switching, text cells, scrolling, character output and palettes.
#include "pc/video.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_data.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr uint32_t kTextBase = uint32_t{kTextSegment} * 16;
constexpr uint32_t kGraphicsBase = uint32_t{kGraphicsSegment} * 16;
// The whole text window of the adapter (eight 4 KiB pages) and the whole graphics window.
constexpr uint32_t kTextWindowBytes = 0x8000;
constexpr uint32_t kGraphicsWindowBytes = 0x10000;
constexpr uint16_t kBlankCell = 0x0720;  // a space, light grey on black
constexpr int kGlyphSize = 8;

using namespace bios;

// One of the 64 EGA colours (bits r g b R G B) as 6-bit DAC components.
std::array<uint8_t, 3> EgaColour(int n) {
  auto level = [n](int low, int high) {
    return static_cast<uint8_t>(((n >> high) & 1) * 42 + ((n >> low) & 1) * 21);
  };
  return {level(5, 2), level(4, 1), level(3, 0)};
}

}  // namespace

Video::Video(Memory& memory, AdapterKind kind) : memory_(memory) {
  state_.kind = kind;
  state_.mode = 3;
  LoadModeDefaults(3);
  memory_.FillWords(kTextBase, kTextWindowBytes / 2, kBlankCell);
  MirrorToBiosData();
}

std::array<std::array<uint8_t, 3>, 256> Video::DefaultTextDac() {
  std::array<std::array<uint8_t, 3>, 256> dac{};
  for (int n = 0; n < 256; ++n) dac[n] = EgaColour(n & 63);
  return dac;
}

std::array<std::array<uint8_t, 3>, 256> Video::DefaultGraphicsDac() {
  std::array<std::array<uint8_t, 3>, 256> dac{};
  // 0..15: the sixteen text colours.
  for (int n = 0; n < 16; ++n) dac[n] = EgaColour(kDefaultAttributePalette[n]);
  // 16..31: a grey ramp.
  constexpr std::array<uint8_t, 16> greys = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  for (int n = 0; n < 16; ++n) dac[16 + n] = {greys[n], greys[n], greys[n]};
  // 32..247: nine rings of 24 hues (three brightnesses, each at three saturations). Each ring
  // walks blue -> magenta -> red -> yellow -> green -> cyan -> blue in four steps per leg.
  // The five levels of each ring, from its low to its high component value.
  using Ring = std::array<uint8_t, 5>;
  constexpr std::array<Ring, 9> rings = {
      Ring{0, 16, 31, 47, 63}, Ring{31, 39, 47, 55, 63}, Ring{45, 49, 54, 58, 63},
      Ring{0, 7, 14, 21, 28},  Ring{14, 17, 21, 24, 28}, Ring{20, 22, 24, 26, 28},
      Ring{0, 4, 8, 12, 16},   Ring{8, 10, 12, 14, 16},  Ring{11, 12, 13, 15, 16}};
  int at = 32;
  for (const Ring& step : rings) {
    const uint8_t lo = step[0], hi = step[4];
    for (int i = 0; i < 4; ++i) dac[at++] = {step[i], lo, hi};      // red rises
    for (int i = 0; i < 4; ++i) dac[at++] = {hi, lo, step[4 - i]};  // blue falls
    for (int i = 0; i < 4; ++i) dac[at++] = {hi, step[i], lo};      // green rises
    for (int i = 0; i < 4; ++i) dac[at++] = {step[4 - i], hi, lo};  // red falls
    for (int i = 0; i < 4; ++i) dac[at++] = {lo, hi, step[i]};      // blue rises
    for (int i = 0; i < 4; ++i) dac[at++] = {lo, step[4 - i], hi};  // green falls
  }
  // 248..255 stay black.
  return dac;
}

void Video::LoadModeDefaults(uint8_t mode) {
  state_.blink = true;
  if (mode == 0x13) {
    for (int i = 0; i < 16; ++i) state_.attributePalette[i] = static_cast<uint8_t>(i);
    state_.dac = DefaultGraphicsDac();
  } else {
    state_.attributePalette = kDefaultAttributePalette;
    state_.dac = DefaultTextDac();
  }
  state_.cursorRow = 0;
  state_.cursorColumn = 0;
  state_.cursorStart = 6;
  state_.cursorStop = 7;
  state_.cursorVisible = true;
}

void Video::MirrorToBiosData() {
  memory_.Write8(kVideoMode, state_.mode);
  memory_.Write16(kColumns, static_cast<uint16_t>(Columns()));
  memory_.Write16(kPageSize, GraphicsMode() ? 0 : 0x1000);
  memory_.Write8(kActivePage, 0);
  memory_.Write8(kRowsMinusOne, kTextRows - 1);
  memory_.Write16(kCharHeight, GraphicsMode() ? 8 : 16);
  memory_.Write16(kCursorPosition, Word(state_.cursorRow, state_.cursorColumn));
  // A hidden cursor is kept in the BIOS's way: start line with bit 5 set.
  uint8_t start = static_cast<uint8_t>(state_.cursorStart | (state_.cursorVisible ? 0 : 0x20));
  memory_.Write16(kCursorShape, Word(start, state_.cursorStop));
}

bool Video::CanShow(uint8_t mode) const {
  if (mode != 3 && mode != 0x13) return false;
  const bool has256Colours = state_.kind == AdapterKind::Vga || state_.kind == AdapterKind::Mcga;
  return mode != 0x13 || has256Colours;
}

bool Video::SetMode(uint8_t mode) {
  if (!CanShow(mode)) return false;
  if (mode != state_.mode) {
    state_.mode = mode;
    LoadModeDefaults(mode);
    memory_.Write16(kPageOffset, 0);
    if (mode == 0x13) {
      memory_.Fill(kGraphicsBase, kGraphicsWindowBytes, 0);
    } else {
      memory_.FillWords(kTextBase, kTextWindowBytes / 2, kBlankCell);
    }
  }
  // Selecting the mode that is already on keeps the screen, the palettes and the cursor.
  MirrorToBiosData();
  MarkChanged();
  return true;
}

uint16_t Video::PageOffset() const {
  return memory_.Read16(kPageOffset);
}

static uint32_t CellAddress(uint16_t pageOffset, int row, int column) {
  return Memory::Linear(kTextSegment,
                        static_cast<uint16_t>(pageOffset + (row * kTextColumns + column) * 2));
}

uint16_t Video::Cell(int row, int column) const {
  return memory_.Read16(CellAddress(PageOffset(), row, column));
}

void Video::SetCell(int row, int column, uint16_t word) {
  memory_.Write16(CellAddress(PageOffset(), row, column), word);
  MarkChanged();
}

void Video::SetCursor(int row, int column) {
  state_.cursorRow = static_cast<uint8_t>(std::clamp(row, 0, kTextRows - 1));
  state_.cursorColumn = static_cast<uint8_t>(std::clamp(column, 0, Columns() - 1));
  // As the BIOS does it: of its data, only the cursor's position changes.
  memory_.Write16(kCursorPosition, Word(state_.cursorRow, state_.cursorColumn));
  MarkChanged();
}

void Video::SetCursorShape(uint8_t start, uint8_t stop, bool visible) {
  state_.cursorStart = start & 0x1F;
  state_.cursorStop = stop & 0x1F;
  state_.cursorVisible = visible;
  MirrorToBiosData();
  MarkChanged();
}

void Video::Scroll(bool up, int lines, uint8_t blankAttribute, int top, int left, int bottom,
                   int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kTextRows - 1);
  right = std::min(right, Columns() - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero lines, or more lines than the rectangle holds, blank all of it.
  if (lines <= 0 || lines > height) lines = height;
  if (GraphicsMode()) {
    ScrollGraphics(up, lines, blankAttribute, top, left, bottom, right);
    return;
  }
  const uint16_t blank = Word(blankAttribute, ' ');
  const uint16_t page = PageOffset();
  if (page + (kTextRows * kTextColumns) * 2 <= 0x10000) {
    // The page lies inside its segment: each row piece is one stretch of memory.
    const auto cells = static_cast<size_t>(right - left + 1);
    const auto piece = [&](int row) {
      return memory_.Span(CellAddress(page, row, left), 2 * cells);
    };
    for (int i = 0; i < height; ++i) {
      const int row = up ? top + i : bottom - i;
      const int from = up ? row + lines : row - lines;
      const auto to = piece(row);
      if (up ? from <= bottom : from >= top) {
        const auto source = piece(from);
        std::memmove(to.data(), source.data(), to.size());
      } else {
        for (size_t k = 0; k < cells; ++k) {
          to[2 * k] = Low(blank);
          to[2 * k + 1] = High(blank);
        }
      }
    }
    MarkChanged();
    return;
  }
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool fromInside = up ? from <= bottom : from >= top;
    for (int column = left; column <= right; ++column) {
      const uint16_t word = fromInside ? memory_.Read16(CellAddress(page, from, column)) : blank;
      memory_.Write16(CellAddress(page, row, column), word);
    }
  }
  MarkChanged();
}

void Video::ScrollGraphics(bool up, int lines, uint8_t colour, int top, int left, int bottom,
                           int right) {
  // Cells of 8 x 8 pixels, 40 to a row.
  const int height = bottom - top + 1;
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool fromInside = up ? from <= bottom : from >= top;
    for (int line = 0; line < kGlyphSize; ++line) {
      const uint32_t to = kGraphicsBase + (row * kGlyphSize + line) * kGraphicsWidth;
      const uint32_t src = kGraphicsBase + (from * kGlyphSize + line) * kGraphicsWidth;
      for (int x = left * kGlyphSize; x < (right + 1) * kGlyphSize; ++x) {
        memory_.Write8(to + x, fromInside ? memory_.Read8(src + x) : colour);
      }
    }
  }
  MarkChanged();
}

void Video::WriteChar(int row, int column, uint8_t ch, uint8_t attribute) {
  if (row < 0 || row >= kTextRows || column < 0 || column >= Columns()) return;
  if (!GraphicsMode()) {
    SetCell(row, column, Word(attribute, ch));
    return;
  }
  const auto& glyph = Font8x8()[ch];
  for (int y = 0; y < kGlyphSize; ++y) {
    const uint32_t line = kGraphicsBase +
                          static_cast<uint32_t>((row * kGlyphSize + y) * kGraphicsWidth) +
                          static_cast<uint32_t>(column * kGlyphSize);
    for (int x = 0; x < kGlyphSize; ++x) {
      memory_.Write8(line + x, (glyph[y] & (0x80 >> x)) ? attribute : 0);
    }
  }
  MarkChanged();
}

void Video::Teletype(uint8_t ch, uint8_t colour) {
  int row = state_.cursorRow, column = state_.cursorColumn;
  switch (ch) {
    case 7:
      return;
    case 8:
      if (column > 0) --column;
      break;
    case 10:
      ++row;
      break;
    case 13:
      column = 0;
      break;
    default:
      if (GraphicsMode()) {
        WriteChar(row, column, ch, colour);
      } else {
        // Text-mode teletype keeps the attribute already in the cell.
        SetCell(row, column, Word(High(Cell(row, column)), ch));
      }
      if (++column >= Columns()) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= kTextRows) {
    const uint8_t blank = GraphicsMode() ? 0 : High(Cell(kTextRows - 1, column));
    Scroll(true, 1, blank, 0, 0, kTextRows - 1, Columns() - 1);
    row = kTextRows - 1;
  }
  SetCursor(row, column);
}

}  // namespace pc
