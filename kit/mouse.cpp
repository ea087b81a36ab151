// The event loop's mouse side: the left- and right-button steps, and the pressed looks of push
// buttons and check boxes.
#include <algorithm>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

namespace {

namespace Console = platform::Console;

void PrintAt(int row, int column, const std::string& text) {
  Console::Locate(row, column);
  Console::Print(text);
}

std::string Run(int count, int code) {
  return std::string(static_cast<size_t>(std::max(count, 0)), static_cast<char>(code));
}

// Where a label of the given width starts on a face starting at column.
int LabelColumn(int column, int width, const std::string& label) {
  return column + (width - static_cast<int>(label.size())) / 2;
}

}  // namespace

// The mouse steps are not built yet: a pass goes straight on to the keyboard.
bool LeftButtonStep(EventLoop&) {
  return false;
}
bool RightButtonStep(EventLoop&) {
  return false;
}

void PressButtonLook(int item) {
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int foreground = ButtonTable(item, kItemForeground);
  const int background = ButtonTable(item, kItemBackground);
  const std::string& label = ButtonLabels(item);
  if (ButtonTable(item, kStyle) == 1) {
    const int windowText = WindowTable(CurrentSlot, kCloseBoxColour);
    const int windowBack = WindowTable(CurrentSlot, kBackground);
    platform::SetColor(windowText, windowBack);
    PrintAt(row, column, " ");
    platform::SetColor(background, foreground);
    PrintAt(row, column + 1, Run(width, ' '));
    PrintAt(row, LabelColumn(column, width, label) + 1, label);
    platform::SetColor(windowText, windowBack);
    PrintAt(row + 1, column + 1, Run(width, ' '));
  } else {
    platform::SetColor(background, foreground);
    PrintAt(row, column, Run(width, ' '));
    PrintAt(row, LabelColumn(column, width, label), label);
  }
}

void ToggleCheckBox(int item) {
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int foreground = ButtonTable(item, kItemForeground);
  const int background = ButtonTable(item, kItemBackground);
  const int windowText = WindowTable(CurrentSlot, kCloseBoxColour);
  const int windowBack = WindowTable(CurrentSlot, kBackground);
  if (ButtonTable(item, kStyle) == 0) {
    // Checked looks held down; unchecked looks raised, on its shadow.
    platform::SetColor(background, foreground);
    PrintAt(row, column - 1, Run(width, ' '));
    PrintAt(row, LabelColumn(column - 1, width, UncheckedText), UncheckedText);
    platform::SetColor(0, windowBack);
    PrintAt(row + 1, column, Run(width, 223));      // 223: upper half block
    PrintAt(row, column + width - 1, Run(1, 220));  // 220: lower half block
    ButtonTable(item, kStyle) = 1;
    ButtonTable(item, kColumn) = column - 1;
    ButtonLabels(item) = UncheckedText;
  } else {
    platform::SetColor(windowText, windowBack);
    PrintAt(row, column, " ");
    platform::SetColor(background, foreground);
    PrintAt(row, column + 1, Run(width, ' '));
    PrintAt(row, LabelColumn(column + 1, width, CheckedText), CheckedText);
    platform::SetColor(windowText, windowBack);
    PrintAt(row + 1, column + 1, Run(width, ' '));
    ButtonTable(item, kStyle) = 0;
    ButtonTable(item, kColumn) = column + 1;
    ButtonLabels(item) = CheckedText;
  }
}

void ApplyRadioRule(int item) {
  // The ring is followed at most once around, even if its links were never closed.
  int member = ButtonTable(item, kFirstShown);
  for (int steps = 0; steps < MaxButtons && member >= 1 && member <= MaxButtons && member != item;
       ++steps) {
    if (ButtonTable(member, kStyle) == 0) {
      ToggleCheckBox(member);
      DrawButton(member, 1);
    }
    member = ButtonTable(member, kFirstShown);
  }
}

}  // namespace kit
