// The window kit's module-wide tables and variables, with their values before start-up.
#include "kit/kit.h"

namespace kit {

int MaxWindows = 0;
int MaxTextWins = 0;
int MaxButtons = 0;
int MaxTextLines = 0;

// While this is below 1 no window is current, and both mouse button steps return without acting.
int CurrentSlot = 0;
int WindowCount = 0;
int HandleCounter = 0;
int MaxForeColor = 15;
int MousePresent = 0;
// Mouse units per text cell: DragThumb turns column 80 into (80 - 1) * 8 = 632.
int MouseColScale = 8;
int MouseRowScale = 8;
int MouseScreenMask = 0;
int MouseCursorMask = 0x0F18;
int TitleLeftJoin = 180;
int TitleRightJoin = 195;
int ScrollUpChar = 24;
int ScrollDownChar = 25;
int ScrollTrackChar = 177;
// Must differ from ScrollTrackChar, because a press finds the thumb by reading this character back
// from the screen.
int ScrollThumbChar = 254;
int CloseBoxChar = 22;
int ThumbDragCursorChar = 240;
std::string CheckedText = " [X] ";
std::string UncheckedText = " [ ] ";
int AboutBoxOpen = 0;
int VideoPageOffset = 0;

// Each table is empty until its Create runs; reading an element before that throws
// std::out_of_range.
Table<int> WindowTable;
Table<int> SlotHandle;
Table<int> StackOrder;
Table<uint16_t> SavedScreen;
Table<int> CellOwner;
Table<uint16_t> ComposeCells;
Table<int> ComposeShadow;
Table<uint16_t> OutlineSave;
Table<std::string> ScrollText;
Table<int> ScrollTextOwner;
Table<int> ButtonTable;
Table<std::string> ButtonLabels;
Table<int> HotKeyTable;

// The result is a copy: later writes to WindowTable do not reach it, and Shift changes only the
// copy.
WindowRecord ReadWindow(int slot) {
  WindowRecord w;
  w.top = WindowTable(slot, kTop);
  w.left = WindowTable(slot, kLeft);
  w.bottom = WindowTable(slot, kBottom);
  w.right = WindowTable(slot, kRight);
  w.background = WindowTable(slot, kBackground);
  w.foreground = WindowTable(slot, kForeground);
  w.frameStyle = WindowTable(slot, kFrameStyle);
  w.textColour = WindowTable(slot, kTextColour);
  w.firstLine = WindowTable(slot, kFirstLine);
  w.textTop = WindowTable(slot, kTextTop);
  w.textLeft = WindowTable(slot, kTextLeft);
  w.textBottom = WindowTable(slot, kTextBottom);
  w.textRight = WindowTable(slot, kTextRight);
  w.lineCount = WindowTable(slot, kLineCount);
  w.textStore = WindowTable(slot, kTextStore);
  // Both edges are inclusive, so text rows 5 to 14 give 10 visible lines.
  w.visibleLines = w.textBottom - w.textTop + 1;
  w.textWidth = w.textRight - w.textLeft + 1;
  // The frame lines are left out: top 3 and bottom 10 leave 6 rows, 4 to 9.
  w.innerHeight = w.bottom - w.top - 1;
  return w;
}

void WindowRecord::Shift(int rows, int columns) {
  top += rows;
  left += columns;
  bottom += rows;
  right += columns;
  // Without scroll text the text area stays put. The derived sizes need no update, since opposite
  // edges move equally.
  if (firstLine > -1) {
    textTop += rows;
    textLeft += columns;
    textBottom += rows;
    textRight += columns;
  }
}

}  // namespace kit
