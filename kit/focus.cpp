// Raising a window to the top of the stacking order by re-composing the screen from the saved
// cells, and moving the item focus inside the current window.
#include "kit/focus.h"

#include <algorithm>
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
  return {WindowTable(slot, kTop), WindowTable(slot, kLeft),
          WindowTable(slot, kBottom) + ShadowRows(slot),
          WindowTable(slot, kRight) + ShadowColumns(slot)};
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
  WaitForAnyKey();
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

// The position of slot in StackOrder; a slot that is not stacked ends the program.
int StackPosition(int slot) {
  for (int p = 1; p <= WindowCount; ++p) {
    if (StackOrder(p) == slot) return p;
  }
  ReportNotStacked(slot);
}

// The raised window's look as the screen shows it now, over all it covers; no shadow looks yet.
void TakeLook(const Rect& own) {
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
}

// A window above that covers a cell of the raised one gives back the raised window's own look
// there and takes over what lies beneath; a cell already handed up takes the look of a shadow
// cast over it by a window lower down. Then notes what the screen shows in this window's shadow
// band once the raised window is gone.
void HandOver(int slot, int above, const Rect& own, HandedOver& handed) {
  const Rect both = Intersect(own, Covered(above));
  if (both.Empty()) return;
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
  if (!HasShadow(above)) return;
  ForShadowBand(WindowTable(above, kTop), WindowTable(above, kLeft), WindowTable(above, kBottom),
                WindowTable(above, kRight), [above](int row, int column, bool dark) {
                  const uint16_t word = SavedScreen(column, row, above);
                  ComposeShadow(column, row) = dark ? Darkened(word) : word;
                });
}

// Moves slot from position to the top of the stack and makes it current.
void Restack(int slot, int position) {
  for (int p = position; p < WindowCount; ++p) StackOrder(p) = StackOrder(p + 1);
  StackOrder(WindowCount) = slot;
  CurrentSlot = slot;
}

// Draws the raised window and its shadow from the composed look. A handed-over cell first takes
// what the windows above now leave there into the window's saved plane: a shadow's look, or the
// screen cell itself before it is overwritten.
void DrawRaised(int slot, HandedOver& handed) {
  auto fill = [&](int column, int row) {
    if (!handed(column, row)) return;
    const int shadow = ComposeShadow(column, row);
    SavedScreen(column, row, slot) =
        shadow != -1 ? static_cast<uint16_t>(shadow) : ReadScreenWord(row, column);
    handed.Set(column, row, false);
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
    ForShadowBand(top, left, bottom, right, [&](int row, int column, bool dark) {
      fill(column, row);
      if (dark) WriteScreenWord(row, column, Darkened(ReadScreenWord(row, column)));
    });
  }
  ShowMouseCursor();
}

}  // namespace

void NewFocusWindow(int slot) {
  const int position = StackPosition(slot);
  if (Kind(slot) == kBackdropWindow) return;
  const Rect own = Covered(slot);
  HandedOver handed;
  TakeLook(own);
  for (int p = position + 1; p <= WindowCount; ++p) HandOver(slot, StackOrder(p), own, handed);
  Restack(slot, position);
  DrawRaised(slot, handed);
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
