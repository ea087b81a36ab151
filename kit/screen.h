// The screen as the kit draws on it: the text cells of the active page, printing at a cell,
// window shadows, the mouse cursor around drawing and mouse positions as cells.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// Hide and show the mouse cursor around drawing, when a mouse is present.
void HideMouseCursor();
void ShowMouseCursor();

// Text video memory, cells addressed by 1-based row and column of the active page.
int CellOffset(int row, int column);
uint16_t ReadScreenWord(int row, int column);
void WriteScreenWord(int row, int column, uint16_t word);

// Prints text from (row, column) in the current colours.
void PrintAt(int row, int column, const std::string& text);
// One character of the given code at (row, column) in the given colours.
void PutGlyph(int row, int column, int code, int foreground, int background);
// count characters of the given code; none when count is 0 or less.
std::string Repeat(int code, int count);
// One character of the given code.
std::string Glyph(int code);

// A field of the current window's WindowTable row.
int& CurrentField(int field);
// The window kind of slot without its shadow sign.
int Kind(int slot);

// A window of positive kind casts a shadow: the row below its frame and the two columns to its
// right. The band's first two cells below the frame and its two cells beside the top row stay as
// they are; the rest is darkened.
inline constexpr int kShadowRows = 1;
inline constexpr int kShadowColumns = 2;
bool HasShadow(int slot);
int ShadowRows(int slot);     // kShadowRows with a shadow, else 0
int ShadowColumns(int slot);  // kShadowColumns with a shadow, else 0
// The rectangle the window in slot covers: its frame plus the shadow band when it has one.
// Uses |left|.
void CoveredRect(int slot, int& top, int& left, int& bottom, int& right);

// A shadowed cell keeps its character and foreground; its background turns black.
inline uint16_t Darkened(uint16_t word) {
  return static_cast<uint16_t>(word & 0x0FFF);
}

// Visits each cell of the shadow band of a frame once, as visit(row, column, dark).
template <class Visit>
void ForShadowBand(int top, int left, int bottom, int right, Visit visit) {
  for (int column = left; column <= right + kShadowColumns; ++column) {
    visit(bottom + kShadowRows, column, column >= left + 2);
  }
  for (int row = top; row <= bottom; ++row) {
    for (int column = right + 1; column <= right + kShadowColumns; ++column) {
      visit(row, column, row > top);
    }
  }
}

// Darkens the shadow band of a frame on the screen.
void DrawShadow(int top, int left, int bottom, int right);

// The text cell of a mouse position.
int MouseRow(int y);
int MouseColumn(int x);
// Lets the mouse move over the whole screen again.
void FullMouseRange();

}  // namespace kit
