// The screen as the kit draws on it: cells, printing, shadows, the mouse cursor and cells.
#include "kit/screen.h"

#include <cstdlib>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace kit {

namespace {

// Each cell here is one word: the character in the low byte, its colours in the high byte.
constexpr int kTextSegment = 0xB800;

}  // namespace

void HideMouseCursor() {
  if (MousePresent) platform::MouseHide();
}

void ShowMouseCursor() {
  if (MousePresent) platform::MouseShow();
}

int CellOffset(int row, int column) {
  // Two bytes a cell and ScreenCols cells a row: with 80 columns, row 2, column 3 lies 160 + 4 =
  // 164 bytes into the page.
  return VideoPageOffset + (row - 1) * ScreenCols * 2 + (column - 1) * 2;
}

uint16_t ReadScreenWord(int row, int column) {
  return static_cast<uint16_t>(platform::ReadWord(kTextSegment, CellOffset(row, column)));
}

void WriteScreenWord(int row, int column, uint16_t word) {
  platform::WriteWord(kTextSegment, CellOffset(row, column), word);
}

void PrintAt(int row, int column, const std::string& text) {
  platform::Console::Locate(row, column);
  platform::Console::Print(text);
}

void PutGlyph(int row, int column, int code, int foreground, int background) {
  platform::Console::Locate(row, column);
  platform::SetColor(foreground, background);
  platform::Console::Print(Glyph(code));
}

std::string Repeat(int code, int count) {
  // A negative count is taken as 0, since cast to size_t it would become a huge length.
  return std::string(static_cast<size_t>(count > 0 ? count : 0), static_cast<char>(code));
}

std::string Glyph(int code) {
  return Repeat(code, 1);
}

// Assigning through the returned reference changes the window's stored field; the reference stays
// with the slot that was current at the call.
int& CurrentField(int field) {
  return WindowTable(CurrentSlot, field);
}

int Kind(int slot) {
  return std::abs(WindowTable(slot, kKind));
}

bool HasShadow(int slot) {
  return WindowTable(slot, kKind) > 0;
}

int ShadowRows(int slot) {
  return HasShadow(slot) ? kShadowRows : 0;
}

int ShadowColumns(int slot) {
  return HasShadow(slot) ? kShadowColumns : 0;
}

void CoveredRect(int slot, int& top, int& left, int& bottom, int& right) {
  top = WindowTable(slot, kTop);
  left = std::abs(WindowTable(slot, kLeft));
  bottom = WindowTable(slot, kBottom) + ShadowRows(slot);
  right = WindowTable(slot, kRight) + ShadowColumns(slot);
}

void DrawShadow(int top, int left, int bottom, int right) {
  ForShadowBand(top, left, bottom, right, [](int row, int column, bool dark) {
    // Only the top four bits go: 0x1F41 becomes 0x0F41, so darkening a cell twice changes nothing
    // more.
    if (dark) WriteScreenWord(row, column, Darkened(ReadScreenWord(row, column)));
  });
}

int MouseRow(int y) {
  return y / MouseRowScale + 1;
}

int MouseColumn(int x) {
  return x / MouseColScale + 1;
}

void FullMouseRange() {
  // The upper limit is the start of the last cell: with 80 columns and a scale of 8 it is 632,
  // which MouseColumn turns back into 80.
  platform::SetMouseColRange(0, (ScreenCols - 1) * MouseColScale);
  platform::SetMouseRowRange(0, (ScreenRows - 1) * MouseRowScale);
}

}  // namespace kit
