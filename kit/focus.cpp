// Raising a window to the top of the stacking order by re-composing the screen from the saved
// cells, and moving the item focus inside the current window.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace kit {

namespace Console = platform::Console;

namespace {

struct Rect {
  int top, left, bottom, right;
  bool Empty() const { return top > bottom || left > right; }
};

// The covered rectangle with the left column as stored: a window taken off the screen for a
// move has a negative left and meets nothing.
Rect Covered(int slot) {
  Rect r{WindowTable(slot, kTop), WindowTable(slot, kLeft), WindowTable(slot, kBottom),
         WindowTable(slot, kRight)};
  if (HasShadow(slot)) {
    r.bottom += 1;
    r.right += 2;
  }
  return r;
}

Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
          std::min(a.right, b.right)};
}

[[noreturn]] void ReportNotStacked(int slot) {
  Console::Beep();
  Console::Clear();
  Console::PrintLine("*** FATAL ERROR in NewFocusWindow ***");
  Console::Print("Window handle passed as parameter was invalid: ");
  Console::PrintNumber(slot);
  Console::PrintLine();
  Console::PrintLine("Hit any key.");
  while (Console::ReadKey().empty()) {
  }
  platform::EndProgram(1);
}

// Which cells of the raised window's saved plane have been handed to a window above. Kept
// apart from the cell words, since every word, FFFFh included, is a possible screen cell.
class HandedOver {
 public:
  HandedOver() : marks_(static_cast<size_t>(ScreenCols) * ScreenRows, false) {}
  bool operator()(int column, int row) const { return marks_[Index(column, row)]; }
  void Set(int column, int row, bool value) { marks_[Index(column, row)] = value; }

 private:
  size_t Index(int column, int row) const {
    return static_cast<size_t>(row - 1) * ScreenCols + static_cast<size_t>(column - 1);
  }
  std::vector<bool> marks_;
};

}  // namespace

void NewFocusWindow(int slot) {
  int position = 0;
  for (int p = 1; p <= WindowCount; ++p) {
    if (StackOrder(p) == slot) {
      position = p;
      break;
    }
  }
  if (position == 0) ReportNotStacked(slot);
  if (std::abs(WindowTable(slot, kKind)) == 4) return;

  const Rect own = Covered(slot);
  HandedOver handed;
  for (int row = own.top; row <= own.bottom; ++row) {
    for (int column = own.left; column <= own.right; ++column) ComposeShadow(column, row) = -1;
  }

  HideMouseCursor();
  for (int row = own.top; row <= own.bottom; ++row) {
    for (int column = own.left; column <= own.right; ++column) {
      ComposeCells(column, row) = ReadScreenWord(row, column);
    }
  }
  ShowMouseCursor();

  // Hand the raised window's cells up the stack: each window above that covers a cell of it
  // gives back the raised window's own look there and takes over what lies beneath.
  for (int p = position + 1; p <= WindowCount; ++p) {
    const int above = StackOrder(p);
    const Rect theirs = Covered(above);
    const Rect both = Intersect(own, theirs);
    if (both.Empty()) continue;
    for (int row = both.top; row <= both.bottom; ++row) {
      for (int column = both.left; column <= both.right; ++column) {
        if (!handed(column, row)) {
          ComposeCells(column, row) = SavedScreen(column, row, above);
          SavedScreen(column, row, above) = SavedScreen(column, row, slot);
          handed.Set(column, row, true);
        } else if (ComposeShadow(column, row) != -1) {
          SavedScreen(column, row, above) = static_cast<uint16_t>(ComposeShadow(column, row));
          ComposeShadow(column, row) = -1;
        }
      }
    }
    if (HasShadow(above)) {
      // What the screen shows in this window's shadow band once the raised window is gone.
      const int top = WindowTable(above, kTop), left = WindowTable(above, kLeft);
      const int bottom = WindowTable(above, kBottom), right = WindowTable(above, kRight);
      for (int column = left; column <= right + 2; ++column) {
        const int word = SavedScreen(column, bottom + 1, above);
        ComposeShadow(column, bottom + 1) = column < left + 2 ? word : word & 0x0FFF;
      }
      for (int row = top; row <= bottom + 1; ++row) {
        for (int column = right + 1; column <= right + 2; ++column) {
          const int word = SavedScreen(column, row, above);
          ComposeShadow(column, row) = row == top ? word : word & 0x0FFF;
        }
      }
    }
  }

  for (int p = position; p < WindowCount; ++p) StackOrder(p) = StackOrder(p + 1);
  StackOrder(WindowCount) = slot;
  CurrentSlot = slot;

  // A handed-over cell takes what the windows above now leave there: a shadow's look, or the
  // screen cell itself before it is overwritten.
  auto fill = [&](int column, int row) {
    if (!handed(column, row)) return;
    const int shadow = ComposeShadow(column, row);
    SavedScreen(column, row, slot) =
        shadow != -1 ? static_cast<uint16_t>(shadow) : ReadScreenWord(row, column);
    handed.Set(column, row, false);
  };
  auto darken = [](int column, int row) {
    WriteScreenWord(row, column, ReadScreenWord(row, column) & 0x0FFF);
  };

  const int top = WindowTable(slot, kTop), left = WindowTable(slot, kLeft);
  const int bottom = WindowTable(slot, kBottom), right = WindowTable(slot, kRight);
  HideMouseCursor();
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) fill(column, row);
    for (int column = left; column <= right; ++column) {
      WriteScreenWord(row, column, ComposeCells(column, row));
    }
  }
  if (HasShadow(slot)) {
    fill(left, bottom + 1);
    fill(left + 1, bottom + 1);
    for (int column = left + 2; column <= right + 2; ++column) {
      fill(column, bottom + 1);
      darken(column, bottom + 1);
    }
    fill(right + 1, top);
    fill(right + 2, top);
    for (int row = top + 1; row <= bottom + 1; ++row) {
      fill(right + 1, row);
      fill(right + 2, row);
      darken(right + 1, row);
      darken(right + 2, row);
    }
  }
  ShowMouseCursor();
}

int MoveItemFocus(int step) {
  const int current = WindowTable(CurrentSlot, kFocusItem);
  int candidate = current != -1 ? current + step : (step == 1 ? 1 : MaxButtons);
  int found = -1;
  for (; candidate >= 1 && candidate <= MaxButtons; candidate += step) {
    const bool mine = ButtonTable(candidate, kOwner) == CurrentSlot;
    const int kind = ButtonTable(candidate, kItemKind);
    if (mine && kind != kStaticText &&
        (kind != kPushButton || ButtonTable(candidate, kWidth) > 0)) {
      found = candidate;
      break;
    }
    if (step == 0) break;
  }
  WindowTable(CurrentSlot, kFocusItem) = found;

  HideMouseCursor();
  if (current >= 1 && current <= MaxButtons && ButtonTable(current, kItemKind) != kTextField &&
      ButtonTable(current, kWidth) > 0 && ButtonTable(current, kOwner) > 0) {
    DrawButton(current, 1);
  }
  if (found != -1 && ButtonTable(found, kItemKind) == kTextField) {
    ShowMouseCursor();
    return EditTextField(found);
  }
  if (found != -1) DrawButton(found, 0);
  ShowMouseCursor();
  return 0;
}

}  // namespace kit
