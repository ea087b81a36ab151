// Window kit start-up: checks the limits, sizes the tables, measures the screen and sets up the
// mouse.
#include "kit/kit.h"
#include "pc/bios_data.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace kit {

namespace {

void ReportBadLimits() {
  namespace Console = platform::Console;
  Console::Beep();
  Console::PrintLine("******* ERROR ********");
  Console::Print(" MaxTextWins (");
  Console::PrintNumber(MaxTextWins);
  Console::Print(") must be <= MaxWindows (");
  Console::PrintNumber(MaxWindows);
  Console::PrintLine(")");
  platform::EndProgram(1);
}

// MousePresent stays 0 unless both the driver check and the reset answer -1; WaitForEvent then
// skips the mouse steps and works from the keyboard alone.
void StartMouse() {
  MousePresent = 0;
  if (platform::MouseDriverPresent() != -1) return;
  int buttons = 0;
  if (platform::MouseReset(buttons) != -1) return;
  MousePresent = -1;
  MouseScreenMask = 0;
  MouseCursorMask = 0x0F18;  // character 24, an up arrow, white on black
  platform::SetMouseTextCursor(MouseScreenMask, MouseCursorMask);
  platform::MouseShow();
  FullMouseRange();
}

}  // namespace

// The order matters: the limits are checked before any table exists, and the screen is measured
// before the tables and the mouse column scale that depend on its size.
void InitWindowKit() {
  if (MaxWindows < MaxTextWins) ReportBadLimits();

  ScrollUpChar = 24;
  ScrollDownChar = 25;
  CloseBoxChar = 22;
  ScrollTrackChar = 177;
  ScrollThumbChar = 254;
  ThumbDragCursorChar = 240;
  CheckedText = " [X] ";
  UncheckedText = " [ ] ";

  // Slots count from 1, so 0 means that no window is current.
  CurrentSlot = 0;
  HandleCounter = 0;
  WindowCount = 0;
  AboutBoxOpen = 0;
  BrightBackgrounds = 0;
  MaxBackColor = 7;
  MaxForeColor = 15;

  platform::SetBrightBackgrounds();

  int page = 0, mode = 0;
  platform::GetVideoMode(ScreenCols, page, mode);
  platform::GetScreenRows(ScreenRows);

  MouseRowScale = 8;
  // The mouse driver reports text columns on a 640-unit width: 80 columns give 8 units per cell,
  // 40 give 16.
  MouseColScale = 640 / ScreenCols;

  CellOwner.Create(ScreenCols, ScreenRows, MaxWindows, -1);
  WindowTable.Create(MaxWindows, 22);
  // One full screen plane per window slot, so a window of any size and place can keep the cells
  // beneath it.
  SavedScreen.Create(ScreenCols, ScreenRows, MaxWindows);
  ComposeCells.Create(ScreenCols, ScreenRows);
  ComposeShadow.Create(ScreenCols, ScreenRows);
  ButtonLabels.Create(MaxButtons);
  ButtonTable.Create(MaxButtons, 12);
  HotKeyTable.Create(1, 2, 1, 0, 0);  // row 0 only: no pairs yet
  SlotHandle.Create(MaxWindows, 1, 1, -1);
  StackOrder.Create(MaxWindows, 1, 1, -1);
  ScrollText.Create(MaxTextWins, MaxTextLines);
  ScrollTextOwner.Create(MaxTextWins, 1, 1, -1);
  // Room for the largest outline: at 80 by 25 the size is 211, while a frame round the whole
  // screen has 206 cells.
  OutlineSave.Create(2 * ScreenRows + 2 * ScreenCols + 1, 1, 1, 0, 0);

  StartMouse();

  VideoPageOffset = platform::ReadWord(0x0000, pc::bios::kPageOffset);
}

}  // namespace kit
