// Window items in general, and push buttons, static window text and window titles: creating and
// drawing them.
#include "kit/buttons.h"

#include <algorithm>
#include <optional>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"

namespace kit {

namespace Console = platform::Console;

namespace {

// The title between the two join characters of the latest frame, centred in the top frame row.
void DrawTitle(int item) {
  // The frame comes from CurrentSlot, not from the item's owner, so the title's own window has to
  // be current when this runs.
  const int slot = CurrentSlot;
  const int left = WindowTable(slot, kLeft), right = WindowTable(slot, kRight);
  const int width = right - left + 1;
  // Room is the frame width less four cells and has to hold both join characters as well. A window
  // six or fewer columns wide has room for 2 at most, so it shows no title.
  const int room = right - left - 3;
  if (room <= 2) return;
  const std::string& title = ButtonLabels(item);
  // n counts the title and its two join characters; a title that is too long loses its end. In
  // columns 2 to 35 a ten-letter title gives n = 12 and starts at 2 + (34 - 12) / 2 = 13.
  const int n = std::min(static_cast<int>(title.size()) + 2, room);
  const int column = left + (width - n) / 2;
  const int top = WindowTable(slot, kTop);
  const int windowForeground = WindowTable(slot, kForeground);
  const int windowBackground = WindowTable(slot, kBackground);

  HideMouseCursor();
  platform::SetColor(windowForeground, windowBackground);
  PrintAt(top, column, Glyph(TitleLeftJoin));
  platform::SetColor(ButtonTable(item, kItemForeground), ButtonTable(item, kItemBackground));
  Console::Print(title.substr(0, static_cast<size_t>(n - 2)));
  platform::SetColor(windowForeground, windowBackground);
  Console::Print(Glyph(TitleRightJoin));
  ShowMouseCursor();
}

}  // namespace

// Entries count from 1, so the 0 that FreeItem returns for a full table fails this test.
bool IsItem(int item) {
  return item >= 1 && item <= MaxButtons;
}

// A negative owner marks an item that is hidden but still belongs to its window. Slot must not be
// 0, because free entries have owner 0 and would match.
bool OwnedBy(int item, int slot) {
  return ButtonTable(item, kOwner) == slot || ButtonTable(item, kOwner) == -slot;
}

// An odd blank goes to the right: a two-letter label on a face 7 wide at column 20 starts at 20 +
// 5 / 2 = 22, with two blanks before it and three after.
int LabelColumn(int column, int width, const std::string& label) {
  return column + (width - static_cast<int>(label.size())) / 2;
}

int FreeItem() {
  // Only owner 0 counts as free, so an item hidden with a negative owner keeps its entry and its
  // number.
  for (int item = 1; item <= MaxButtons; ++item) {
    if (ButtonTable(item, kOwner) == 0) return item;
  }
  return 0;
}

void StoreItem(int item, const std::string& label, const ItemRecord& record) {
  ButtonLabels(item) = label;
  ButtonTable(item, kOwner) = record.owner;
  ButtonTable(item, kRow) = record.row;
  ButtonTable(item, kColumn) = record.column;
  ButtonTable(item, kWidth) = record.width;
  ButtonTable(item, kItemForeground) = record.foreground;
  ButtonTable(item, kItemBackground) = record.background;
  ButtonTable(item, kStyle) = record.style;
  ButtonTable(item, kItemKind) = record.kind;
  ButtonTable(item, kRowOffset) = record.rowOffset;
  ButtonTable(item, kColumnOffset) = record.columnOffset;
  // Push buttons set the first of these two and leave the second, static text sets both, and
  // titles leave both.
  if (record.firstShown) ButtonTable(item, kFirstShown) = *record.firstShown;
  if (record.fieldFlags) ButtonTable(item, kFieldFlags) = *record.fieldFlags;
}

// Refusals are -3 for a label wider than the face, -5, -6 and -7 for foreground, background and
// style, -1 for a place outside the window and -4 for a full table. All are decided before
// anything is stored, so a refused button leaves no trace.
int CreateButton(int rowOffset, int columnOffset, int width, const std::string& label,
                 int foreground, int background, int style) {
  const int slot = CurrentSlot;
  const int top = WindowTable(slot, kTop), left = WindowTable(slot, kLeft);
  const int bottom = WindowTable(slot, kBottom), right = WindowTable(slot, kRight);
  const int row = top + rowOffset, column = left + columnOffset;
  if (static_cast<int>(label.size()) > width) return -3;
  if (foreground < 0 || foreground > MaxForeColor) return -5;
  if (background < 0 || background > MaxBackColor) return -6;
  if (style < 0 || style > 1) return -7;
  // Style 1 needs one more row and column for the shadow. In a window of rows 2 to 10 and columns
  // 2 to 35, offsets 6 and 15 with width 4 give row 8 and column 17, and the shadow reaches row 9
  // and column 21, which fits.
  if (row < top || row + style > bottom || column < left || column + width + style - 1 > right) {
    return -1;
  }
  const int item = FreeItem();
  if (item == 0) return -4;

  StoreItem(item, label,
            {.owner = slot,
             .row = row,
             .column = column,
             .width = width,
             .foreground = foreground,
             .background = background,
             .style = style,
             .kind = kPushButton,
             .rowOffset = rowOffset,
             .columnOffset = columnOffset,
             .firstShown = 0,
             .fieldFlags = std::nullopt});
  // ShowButton takes everything it draws from the table, so the entry has to be stored first.
  ShowButton(item);
  return item;
}

// The text is kept as an item so that it can be laid out and drawn again after a resize. Success
// gives 0 rather than the item number; -1 means it does not fit the window, -3 a bad foreground
// and -4 a full table.
int WindowPrint(int rowOffset, int columnOffset, int foreground, const std::string& text) {
  const int slot = CurrentSlot;
  const int top = WindowTable(slot, kTop), left = WindowTable(slot, kLeft);
  const int bottom = WindowTable(slot, kBottom), right = WindowTable(slot, kRight);
  const int row = top + rowOffset, column = left + columnOffset;
  const int length = static_cast<int>(text.size());
  if (row < top || row > bottom || column < left || column + length - 1 > right) return -1;
  if (foreground < 0 || foreground > MaxForeColor) return -3;
  const int item = FreeItem();
  if (item == 0) return -4;

  const int background = WindowTable(slot, kBackground);
  StoreItem(item, text,
            {.owner = slot,
             .row = row,
             .column = column,
             .width = length,
             .foreground = foreground,
             .background = background,
             .style = 0,
             .kind = kStaticText,
             .rowOffset = rowOffset,
             .columnOffset = columnOffset,
             .firstShown = 0,
             .fieldFlags = 0});

  HideMouseCursor();
  Console::Locate(row, column);
  platform::SetColor(foreground, background);
  Console::Print(text);
  ShowMouseCursor();
  return 0;
}

int SetWindowTitle(const std::string& title, int foreground, int background) {
  if (background < 0 || background > MaxBackColor) return 2;
  if (foreground < 0 || foreground > MaxForeColor) return 3;
  const int item = FreeItem();
  if (item == 0) return 4;

  // Offsets of -1 tell a title from other static text, since both have the same kind. The resize
  // code relies on this to leave the title out of the layout and draw it with RedrawWindowTitle.
  // The entry is kept even if the frame is too narrow to show the title, so it can appear once the
  // window grows.
  StoreItem(item, title,
            {.owner = CurrentSlot,
             .row = -1,
             .column = -1,
             .width = -1,
             .foreground = foreground,
             .background = background,
             .style = 0,
             .kind = kStaticText,
             .rowOffset = -1,
             .columnOffset = -1,
             .firstShown = std::nullopt,
             .fieldFlags = std::nullopt});
  DrawTitle(item);
  return 0;
}

void ShowButton(int item) {
  if (ButtonTable(item, kOwner) < 0) return;
  std::string label = ButtonLabels(item);
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  int width = ButtonTable(item, kWidth);
  // A negative width keeps the size of the face but shows it blank, without its label.
  if (width < 0) {
    width = -width;
    label.clear();
  }
  HideMouseCursor();
  Console::Locate(row, column);
  platform::SetColor(ButtonTable(item, kItemForeground), ButtonTable(item, kItemBackground));
  // The whole face is painted before the label, which may cover only part of it.
  Console::Print(Repeat(' ', width));
  PrintAt(row, LabelColumn(column, width, label), label);
  // The shadow lies one cell right and down. For a face 4 wide at row 8, column 17, it fills
  // columns 18 to 21 of row 9 and the cell at row 8, column 21. Its background is that of the
  // current window, so the item's window must be the current one.
  if (ButtonTable(item, kStyle) == 1) {
    platform::SetColor(0, WindowTable(CurrentSlot, kBackground));
    PrintAt(row + 1, column + 1, Repeat(kUpperHalfBlock, width));
    PrintAt(row, column + width, Glyph(kLowerHalfBlock));
  }
  ShowMouseCursor();
}

// Only the face is painted, so a raised button's shadow has to be on the screen already from
// ShowButton. Hidden items and blank faces are skipped.
void DrawButton(int item, int look) {
  if (ButtonTable(item, kOwner) < 0 || ButtonTable(item, kWidth) < 0) return;
  const std::string& label = ButtonLabels(item);
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int foreground = ButtonTable(item, kItemForeground);
  const int background = ButtonTable(item, kItemBackground);
  Console::Locate(row, column);
  HideMouseCursor();
  if (look == 1) {
    platform::SetColor(foreground, background);
  } else {
    platform::SetColor(background, foreground);
  }
  Console::Print(Repeat(' ', width));
  PrintAt(row, LabelColumn(column, width, label), label);
  ShowMouseCursor();
}

void RedrawWindowTitle(int item) {
  DrawTitle(item);
}

}  // namespace kit
