// Opening, framing, saving and restoring, and closing windows.
#include "kit/windows.h"

#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace kit {

namespace Console = platform::Console;

namespace {

// Opens framed windows on the text screen and takes them off again in stack order. Opening checks
// the request, claims a slot, pushes it on StackOrder and paints; painting first saves the cells
// it will cover, which closing writes back. The two halves share WindowTable, CellOwner,
// SavedScreen and the counters. Closing acts on CurrentSlot and pops the last StackOrder entry, so
// the current window must be the top one. A move or resize takes the window off with its table
// left negative, then redraws it at the new place.
struct FrameGlyphs {
  int topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical, leftJoin, rightJoin,
      closeBoxJunction;
};

// The values follow the member order of FrameGlyphs, so reordering the members would silently swap
// characters on screen.
constexpr FrameGlyphs kSingleFrame{218, 191, 192, 217, 196, 179, 180, 195, 194};
constexpr FrameGlyphs kDoubleFrame{201, 187, 200, 188, 205, 186, 181, 198, 210};

// Slots count from 1 and a handle of -1 marks a free one, which lets 0 mean that none is left.
int FirstFreeSlot() {
  for (int slot = 1; slot <= MaxWindows; ++slot) {
    if (SlotHandle(slot) == -1) return slot;
  }
  return 0;
}

[[noreturn]] void ReportNoSlot() {
  Console::Beep();
  Console::PrintLine("cannot find a slot for window in Blankwin");
  WaitForAnyKey();
  platform::EndProgram(1);
}

// Saves what lies under the window, blanks it and draws its frame, shadow and close box.
void DrawWindow(int slot, int top, int left, int bottom, int right, int closeBox) {
  const int background = WindowTable(slot, kBackground);
  const int foreground = WindowTable(slot, kForeground);
  // Blankwin stores the style negated, so the sign has to be dropped before choosing the glyphs.
  const FrameGlyphs& g =
      std::abs(WindowTable(slot, kFrameStyle)) == 2 ? kDoubleFrame : kSingleFrame;
  TitleLeftJoin = g.leftJoin;
  TitleRightJoin = g.rightJoin;

  WindowTable(slot, kTop) = top;
  WindowTable(slot, kLeft) = left;
  WindowTable(slot, kBottom) = bottom;
  WindowTable(slot, kRight) = right;
  // Only the frame's own rectangle is claimed; the shadow's cells are saved below but get no owner
  // here.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) CellOwner(column, row, slot) = slot;
  }

  // The pointer is hidden before any cell is read, or its image could be saved as part of the
  // background.
  HideMouseCursor();
  int coverTop, coverLeft, coverBottom, coverRight;
  CoveredRect(slot, coverTop, coverLeft, coverBottom, coverRight);
  // Saving must come before the first drawing call, since CloseWindow can only put back what is
  // captured here.
  for (int row = coverTop; row <= coverBottom; ++row) {
    for (int column = coverLeft; column <= coverRight; ++column) {
      SavedScreen(column, row, slot) = ReadScreenWord(row, column);
    }
  }

  platform::ScrollRegionUp(0, background, top + 1, left + 1, bottom - 1, right - 1);
  platform::SetColor(foreground, background);
  // Columns between the two corners: left 10 and right 20 give 9 horizontal glyphs, 11 cells with
  // the corners.
  const int run = right - left - 1;
  PrintAt(top, left, Glyph(g.topLeft) + Repeat(g.horizontal, run) + Glyph(g.topRight));
  PrintAt(bottom, left, Glyph(g.bottomLeft) + Repeat(g.horizontal, run) + Glyph(g.bottomRight));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PrintAt(row, left, Glyph(g.vertical));
    PrintAt(row, right, Glyph(g.vertical));
  }

  if (HasShadow(slot)) DrawShadow(top, left, bottom, right);

  // The close box goes on last because it overwrites the top left corner and the frame cells to
  // its right and below it. Backdrop windows get none, whatever closeBox says.
  if (closeBox == 1 && Kind(slot) != kBackdropWindow) {
    platform::SetColor(foreground, background);
    PrintAt(top, left + 1, Glyph(TitleRightJoin));
    PrintAt(top + 1, left, Glyph(g.closeBoxJunction));
    platform::SetColor(WindowTable(slot, kTextColour), background);
    PrintAt(top, left, Glyph(CloseBoxChar));
  }
  ShowMouseCursor();
}

// The checks both modes share: frame style and fitting on the screen (with the shadow).
int CheckPlacement(int top, int left, int bottom, int right, int frameStyle, int kind) {
  // A positive kind carries a shadow, which must fit on the screen as well; a negative one may
  // reach the last row and column.
  const bool shadow = kind > 0;
  if (std::abs(frameStyle) != 1 && std::abs(frameStyle) != 2) return -6;
  if (top < 1 || bottom + (shadow ? kShadowRows : 0) > ScreenRows) return -2;
  if (left < 1 || right + (shadow ? kShadowColumns : 0) > ScreenCols) return -3;
  return 0;
}

}  // namespace

// A left of 0 is not redraw mode: it goes on as a new window and fails placement with -3. All
// checks come before the first change, so a negative result leaves the caller's variables, the
// tables and the screen as they were.
int Blankwin(int top, int& left, int bottom, int right, int& background, int& foreground,
             int& frameStyle, int& closeBoxColour, int closeBox, int& kind) {
  if (left < 0) {
    // Redraw mode: the current window at a new place, with its own colours, style and kind.
    if (CurrentSlot < 1) return -1;
    // The window must already be off the screen, through CloseWindow with a negative left in the
    // table; otherwise DrawWindow would save the window's own old image as the background.
    // DrawWindow stores the positive left again, which ends that state.
    const int slot = CurrentSlot;
    const int newLeft = -left;
    const int style = WindowTable(slot, kFrameStyle);
    const int ownKind = WindowTable(slot, kKind);
    if (const int code = CheckPlacement(top, newLeft, bottom, right, style, ownKind); code != 0) {
      return code;
    }
    left = newLeft;
    background = WindowTable(slot, kBackground);
    foreground = WindowTable(slot, kForeground);
    frameStyle = style;
    closeBoxColour = WindowTable(slot, kTextColour);
    kind = ownKind;
    DrawWindow(slot, top, left, bottom, right, closeBox);
    return HandleCounter;
  }

  if (WindowCount >= MaxWindows) return -1;
  // The sign of background and foreground is a switch, not part of the colour, so only the size is
  // checked; kFlags below takes up the sign.
  if (std::abs(background) > MaxBackColor) return -4;
  if (std::abs(foreground) > MaxForeColor) return -5;
  if (closeBoxColour < 0 || closeBoxColour > MaxForeColor) return -7;
  // The smallest window is three rows by three columns, a frame around one cell.
  if (bottom - top < 2) return -8;
  if (right - left < 2) return -9;
  if (kind == 0 || std::abs(kind) > kBackdropWindow) return -12;
  if (const int code = CheckPlacement(top, left, bottom, right, frameStyle, kind); code != 0) {
    return code;
  }

  // The count allowed another window, so finding no slot means count and handles disagree; the
  // program ends there instead of going on with slot 0.
  const int slot = FirstFreeSlot();
  if (slot == 0) ReportNoSlot();
  // Raised before StackOrder is written, because the stack counts from 1 and its top is at
  // WindowCount.
  WindowCount += 1;
  HandleCounter += 1;
  CurrentSlot = slot;
  SlotHandle(slot) = HandleCounter;
  StackOrder(WindowCount) = slot;

  WindowTable(slot, kBackground) = std::abs(background);
  WindowTable(slot, kForeground) = std::abs(foreground);
  WindowTable(slot, kFrameStyle) = -std::abs(frameStyle);
  WindowTable(slot, kTextColour) = closeBoxColour;
  // With kTextStore at -1, CloseWindow finds no text store to release unless one has been attached
  // since.
  for (int field = kFirstLine; field <= kTextStore; ++field) WindowTable(slot, field) = -1;
  WindowTable(slot, kKind) = kind;
  WindowTable(slot, kCreatedHeight) = bottom - top + 1;
  // Must be worked out before the signs are dropped below. Background -1 with foreground 7 gives
  // kResizable alone; 0 counts as positive.
  WindowTable(slot, kFlags) = (background >= 0 ? kMovable : 0) | (foreground >= 0 ? kResizable : 0);
  WindowTable(slot, kCreatedWidth) = right - left + 1;
  background = std::abs(background);
  foreground = std::abs(foreground);

  DrawWindow(slot, top, left, bottom, right, closeBox);
  return HandleCounter;
}

// Restores the screen in either case, but releases the slot, its items and its stack entry only
// when the table's left is not negative.
int CloseWindow() {
  if (WindowCount <= 0) return 1;
  const int slot = CurrentSlot;
  int top, left, bottom, right;
  CoveredRect(slot, top, left, bottom, right);

  HideMouseCursor();
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      WriteScreenWord(row, column, SavedScreen(column, row, slot));
    }
  }
  // The covered rectangle can include the shadow, so ownership is cleared only up to the frame's
  // edges, matching what DrawWindow claimed.
  const int frameRight = WindowTable(slot, kRight);
  const int frameBottom = WindowTable(slot, kBottom);
  for (int row = top; row <= frameBottom; ++row) {
    for (int column = left; column <= frameRight; ++column) CellOwner(column, row, slot) = -1;
  }

  if (WindowTable(slot, kLeft) < 0) {
    // Only taken off the screen while it is moved or resized: it keeps its slot and items.
    ShowMouseCursor();
    return 0;
  }

  // An owner of 0 frees the item's entry.
  for (int item = 1; item <= MaxButtons; ++item) {
    if (OwnedBy(item, slot)) {
      ButtonTable(item, kOwner) = 0;
      ButtonLabels(item).clear();
    }
  }
  // The range test skips windows without a text store. The line count is also capped at
  // MaxTextLines, so a larger value cannot run past the store.
  const int store = WindowTable(slot, kTextStore);
  if (store >= 1 && store <= MaxTextWins) {
    for (int line = 1; line <= WindowTable(slot, kLineCount) && line <= MaxTextLines; ++line) {
      ScrollText(store, line).clear();
    }
    ScrollTextOwner(store) = -1;
  }

  SlotHandle(slot) = -1;
  WindowCount -= 1;
  // After the decrement, StackOrder(WindowCount) is the window below. With slots 2, 5, 3 stacked,
  // closing 3 leaves a count of 2 and makes 5 current; the old third entry is overwritten by the
  // next opening.
  if (WindowCount > 0) {
    CurrentSlot = StackOrder(WindowCount);
  } else {
    // Numbering starts over once the last window is gone, so a handle kept from before can match a
    // new window.
    CurrentSlot = 0;
    HandleCounter = 0;
  }
  ShowMouseCursor();
  return 0;
}

// HandleCounter rises with each opening, so an open handle sits in one slot and the first match is
// enough.
int FindSlot(int handle, int& slot) {
  slot = -1;
  for (int s = 1; s <= MaxWindows; ++s) {
    if (SlotHandle(s) == handle) {
      slot = s;
      return -1;
    }
  }
  return 0;
}

}  // namespace kit
