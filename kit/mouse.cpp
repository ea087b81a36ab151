// The event loop's mouse side: the left- and right-button steps (window focus by click, close box,
// scroll bar, list lines, items) and the pressed looks of push buttons and check boxes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "kit/mouse.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

namespace {

namespace Console = platform::Console;

// A press as the driver reports it, in its own units and as a text cell.
struct Press {
  int buttons = 0;  // the buttons down at the time of the query
  int count = 0;    // presses since the previous query of the button
  int x = 0, y = 0;
  int Row() const { return MouseRow(y); }
  int Column() const { return MouseColumn(x); }
};

Press QueryButton(int button) {
  Press p;
  p.buttons = button;
  platform::GetButtonPress(p.buttons, p.count, p.x, p.y);
  return p;
}

struct Status {
  int buttons = 0, x = 0, y = 0;
  int Row() const { return MouseRow(y); }
  int Column() const { return MouseColumn(x); }
};

Status MouseNow() {
  Status s;
  platform::MouseStatus(s.buttons, s.x, s.y);
  return s;
}

// Polls the mouse until the left button is up; the last position read.
Status WaitForLeftRelease() {
  Status s = MouseNow();
  while ((s.buttons & kLeftButton) != 0) s = MouseNow();
  return s;
}

bool HeldAt(const Status& s, const Press& p) {
  return (s.buttons & kLeftButton) != 0 && s.x == p.x && s.y == p.y;
}

// The topmost window owning the cell, or -1 for the bare screen (shadows belong to no window).
int WindowAt(int row, int column) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenCols) return -1;
  for (int position = WindowCount; position >= 1; --position) {
    const int slot = StackOrder(position);
    if (slot >= 1 && CellOwner(column, row, slot) != -1) return slot;
  }
  return -1;
}

// The first line a click on track row r asks for: the end cells stand for the first line and the
// last page, the cells between for equal shares of the rest.
int TrackTarget(const EventLoop& loop, int r) {
  const WindowRecord& w = loop.window;
  if (r == w.top + 1) return 1;
  if (r == w.bottom - 1) return w.lineCount - w.visibleLines + 1;
  float p = static_cast<float>(r - w.top - 1);
  if (p == 1.0f) p = 0.999999f;
  const float x = (p - 1.0f) * loop.linesPerTrackCell + 1.0f + 1.0f + loop.trackNudge;
  const float whole = std::floor(x);
  return static_cast<int>(whole) + (x > whole ? 1 : 0);
}

// The thumb follows the mouse as a cursor shape; the list moves once, on release.
void DragThumb(const EventLoop& loop, int row) {
  const WindowRecord& w = loop.window;
  const int column = w.right;
  platform::SetMouseColRange((column - 1) * MouseColScale, (column - 1) * MouseColScale);
  platform::SetMouseRowRange((w.top - 1) * MouseRowScale + MouseRowScale,
                             (w.bottom - 1) * MouseRowScale - MouseRowScale);
  DrawTrackCell(row - w.top - 1);
  platform::SetMouseTextCursor(0xF000, loop.thumbCursor);
  platform::MouseShow();

  const int releaseRow = WaitForLeftRelease().Row();
  if (releaseRow == row) {
    platform::MouseHide();
    DrawThumb(row - w.top - 1);
    platform::MouseShow();
  } else {
    const int d = TrackTarget(loop, releaseRow) - CurrentField(kFirstLine);
    if (d < 0) {
      ScrollTextUp(kByPage, -d);
    } else if (d > 0) {
      ScrollTextDown(kByPage, d);
    } else if (releaseRow > row) {
      ScrollTextDown(kByPage, 1);
    } else {
      ScrollTextUp(kByPage, 1);
    }
  }
  platform::SetMouseTextCursor(MouseScreenMask, MouseCursorMask);
  FullMouseRange();
}

// Pages towards a clicked track cell; held down, pages on every 2 ticks until it is reached.
void ClickTrack(const EventLoop& loop, int row, const Press& press) {
  const WindowRecord& w = loop.window;
  platform::MouseShow();
  const int target = TrackTarget(loop, row);
  const int d = CurrentField(kFirstLine) - target;
  const int page = w.visibleLines - 1;
  if (d != 0) {
    const bool up = d > 0;
    auto step = [&] {
      const int gap = up ? CurrentField(kFirstLine) - target : target - CurrentField(kFirstLine);
      const int n = std::clamp(gap, 0, std::max(page, 0));
      if (up) {
        ScrollTextUp(kByPage, n);
      } else {
        ScrollTextDown(kByPage, n);
      }
    };
    step();
    platform::DelayTicks(kRepeatDelayTicks);
    while (HeldAt(MouseNow(), press)) {
      step();
      platform::DelayTicks(kTrackRepeatTicks);
    }
    return;
  }
  // The view already starts at the target: one line towards the thumb's side of the click.
  bool thumbBelow = false;
  platform::MouseHide();
  for (int r = row; r <= w.bottom - 1; ++r) {
    if (Console::ReadCell(r, w.right) == ScrollThumbChar) thumbBelow = true;
  }
  platform::MouseShow();
  if (thumbBelow) {
    ScrollTextUp(kByPage, 1);
  } else {
    ScrollTextDown(kByPage, 1);
  }
}

void ScrollBarPress(const EventLoop& loop, int row, const Press& press) {
  const WindowRecord& w = loop.window;
  if (row == w.top || row == w.bottom) {
    const bool up = row == w.top;
    auto step = [up] {
      if (up) {
        ScrollTextUp(kByLines, 1);
      } else {
        ScrollTextDown(kByLines, 1);
      }
    };
    step();
    platform::DelayTicks(kRepeatDelayTicks);
    while (HeldAt(MouseNow(), press)) step();
    return;
  }
  if (w.lineCount <= w.visibleLines) return;
  platform::MouseHide();
  if (Console::ReadCell(row, w.right) == ScrollThumbChar) {
    DragThumb(loop, row);
  } else {
    ClickTrack(loop, row, press);
  }
}

// A click on a line makes it current; a double click chooses it.
bool TextLinePress(EventLoop& loop, int row, const Press& press) {
  const WindowRecord& w = loop.window;
  HideMouseCursor();
  DrawScrollLine(CurrentField(kCurrentLine), CurrentField(kCurrentRow), false);
  const int line = CurrentField(kFirstLine) - w.textTop + row;
  DrawScrollLine(line, row, true);
  ShowMouseCursor();
  CurrentField(kCurrentRow) = row;
  CurrentField(kCurrentLine) = line;

  const int focused = CurrentField(kFocusItem);
  CurrentField(kFocusItem) = -1;
  if (IsItem(focused) && ButtonTable(focused, kItemKind) != kTextField &&
      ButtonTable(focused, kOwner) > 0) {
    DrawButton(focused, 1);
  }

  if (press.count > 1) {
    loop.event = EventListChoice;
    return true;
  }
  platform::DelayTicks(kSecondPressTicks);
  const Press again = QueryButton(0);
  if (again.count > 0 && again.x == press.x && again.y == press.y &&
      (again.buttons & kRightButton) == 0) {
    loop.event = EventListChoice;
    return true;
  }
  return false;
}

// A double click on the close box cancels; holding the corner starts a move.
bool CornerPress(EventLoop& loop, const Press& press) {
  if (press.count > 1) {
    if (loop.closeBox) {
      loop.event = EventCancel;
      return true;
    }
    return false;
  }
  platform::DelayTicks(kSecondPressTicks);
  const Press again = QueryButton(0);
  if (again.count > 0) {
    if ((again.buttons & kRightButton) == 0 && again.x == press.x && again.y == press.y &&
        loop.closeBox) {
      loop.event = EventCancel;
      return true;
    }
    return false;
  }
  if (again.buttons == kLeftButton && press.buttons == kLeftButton &&
      (CurrentField(kFlags) & kMovable) != 0) {
    DragMoveWindow(press.x, press.y, loop.window);
  }
  return false;
}

// How a press on an item ends.
enum class ItemEnd {
  Call,    // the call ends with loop.event
  Step,    // the left-button step ends
  ScanOn,  // the scan of items goes on
};

// Whether the press at (row, column) lies on item of the current window (static text aside).
bool PressedOn(int item, int row, int column) {
  return ButtonTable(item, kOwner) == CurrentSlot && ButtonTable(item, kItemKind) != kStaticText &&
         ButtonTable(item, kRow) == row && column >= ButtonTable(item, kColumn) &&
         column <= ButtonTable(item, kColumn) + ButtonTable(item, kWidth) - 1;
}

// Whether a release lies on a face of width cells starting at column face of item's row.
bool ReleasedOn(const Status& release, int item, int face, int width) {
  return release.Row() == ButtonTable(item, kRow) && release.Column() >= face &&
         release.Column() <= face + width - 1;
}

// The focus moves to item: the item that had it (prev) loses its focus look when item can take
// the focus. True when it did.
bool TakeFocus(int item, int prev) {
  const int kind = ButtonTable(item, kItemKind);
  const int width = ButtonTable(item, kWidth);
  CurrentField(kFocusItem) = item;
  if (IsItem(prev) && ButtonTable(prev, kItemKind) != kTextField && ButtonTable(prev, kOwner) > 0 &&
      (((kind == kPushButton || kind == kCheckBox) && width > 0) || kind == kTextField)) {
    DrawButton(prev, 1);
    return true;
  }
  return false;
}

// A push button is shown pressed while the left button is held, and acts when it is let go on
// its face; anywhere else the focus goes back. A disabled button takes no press.
ItemEnd PushButtonPress(EventLoop& loop, int b, int prev, bool prevLost) {
  const int width = ButtonTable(b, kWidth);
  if (width <= 0) {
    CurrentField(kFocusItem) = prev;
    ShowMouseCursor();
    return ItemEnd::Step;
  }
  PressButtonLook(b);
  ShowMouseCursor();
  const Status release = WaitForLeftRelease();
  // A button with a shadow shows its face one column to the right while it is held.
  const int face = ButtonTable(b, kColumn) + (ButtonTable(b, kStyle) == 1 ? 1 : 0);
  const bool onFace = ReleasedOn(release, b, face, width);
  HideMouseCursor();
  ShowButton(b);
  if (onFace) {
    DrawButton(b, 0);
    ShowMouseCursor();
    loop.event = EventButton;
    return ItemEnd::Call;
  }
  if (prevLost) DrawButton(prev, 0);
  CurrentField(kFocusItem) = prev;
  ShowMouseCursor();
  return ItemEnd::Step;
}

// A clicked text field is edited; the key that ended the editing decides how the focus loop
// goes on from it.
ItemEnd TextFieldPress(EventLoop& loop, int item) {
  ShowMouseCursor();
  const int k = EditTextField(item);
  int direction = loop.direction;
  switch (k) {
    case kKeyEsc:
      CurrentField(kFocusItem) = -1;
      return ItemEnd::Step;
    case kKeyCtrlPageUp: {
      CurrentField(kFocusItem) = -1;
      const int kind = Kind(CurrentSlot);
      if (SwitchWindow(loop)) return ItemEnd::Call;
      if (kind != kBackdropWindow) return ItemEnd::Step;
      break;
    }
    case kKeyEnter:
    case kKeyTab:
    case kKeyDown:
      direction = +1;
      break;
    case kKeyShiftTab:
    case kKeyUp:
      direction = -1;
      break;
    default: {
      int value = 0;
      if (FindHotKey(k, value)) {
        loop.event = value;
        return ItemEnd::Call;
      }
      break;
    }
  }
  switch (RunFocusLoop(loop, direction, true)) {
    case FocusEnd::Event:
      return ItemEnd::Call;
    case FocusEnd::Settled:
      return ItemEnd::ScanOn;
    default:
      return ItemEnd::Step;
  }
}

// A check box toggles at once and keeps it when the left button is let go on its face (its radio
// ring then keeps one member checked); anywhere else it toggles back.
ItemEnd CheckBoxPress(int b, int prev, bool prevLost) {
  ToggleCheckBox(b);
  ShowMouseCursor();
  const Status release = WaitForLeftRelease();
  // The toggle moved the face.
  const bool onFace = ReleasedOn(release, b, ButtonTable(b, kColumn), ButtonTable(b, kWidth));
  HideMouseCursor();
  if (onFace) {
    if (ButtonTable(b, kRingNext) != 0) ApplyRadioRule(b);
    ShowMouseCursor();
    return ItemEnd::ScanOn;
  }
  ToggleCheckBox(b);
  if (prevLost) {
    DrawButton(b, 1);
    DrawButton(prev, 0);
  }
  CurrentField(kFocusItem) = prev;
  ShowMouseCursor();
  return ItemEnd::Step;
}

// Scans the current window's items for the press; true when the call ends.
bool ItemPress(EventLoop& loop, int row, int column) {
  for (int b = 1; b <= MaxButtons; ++b) {
    if (!PressedOn(b, row, column)) continue;
    HideMouseCursor();
    const int prev = CurrentField(kFocusItem);
    const bool prevLost = TakeFocus(b, prev);
    ItemEnd end = ItemEnd::ScanOn;
    switch (ButtonTable(b, kItemKind)) {
      case kPushButton:
        end = PushButtonPress(loop, b, prev, prevLost);
        break;
      case kTextField:
        end = TextFieldPress(loop, b);
        break;
      case kCheckBox:
        end = CheckBoxPress(b, prev, prevLost);
        break;
      default:
        ShowMouseCursor();
        break;
    }
    if (end != ItemEnd::ScanOn) return end == ItemEnd::Call;
  }
  return false;
}

}  // namespace

bool LeftButtonStep(EventLoop& loop) {
  const Press press = QueryButton(0);
  if (press.count < 1 || (press.buttons & kRightButton) != 0 || CurrentSlot < 1) return false;
  const int row = press.Row(), column = press.Column();
  const int hit = WindowAt(row, column);
  const int currentKind = Kind(CurrentSlot);
  if (hit != CurrentSlot && currentKind == kPopUpWindow) {
    loop.event = EventCancel;
    return true;
  }
  if (hit == -1 || Kind(hit) == kBackdropWindow) return false;
  if (hit != CurrentSlot && currentKind == kOrdinaryWindow) {
    NewFocusWindow(hit);
    LoadCurrentWindow(loop);
  }

  const WindowRecord& w = loop.window;
  if (row == w.top && column == w.left) return CornerPress(loop, press);
  if (column == w.right && row >= w.top && row <= w.bottom && w.HasScrollBar() &&
      w.HasScrollText()) {
    ScrollBarPress(loop, row, press);
    return false;
  }
  if (w.HasScrollText() && row >= w.textTop && row <= w.textBottom && column >= w.textLeft &&
      column <= w.textRight && row - w.textTop + CurrentField(kFirstLine) <= w.lineCount) {
    return TextLinePress(loop, row, press);
  }
  return ItemPress(loop, row, column);
}

bool RightButtonStep(EventLoop& loop) {
  const Press press = QueryButton(1);
  if ((press.buttons & kRightButton) == 0 || CurrentSlot < 1) return false;
  const int row = press.Row(), column = press.Column();
  const int hit = WindowAt(row, column);
  if (hit == -1) return false;
  const int currentKind = Kind(CurrentSlot);
  // Unlike the left button, the right one never cancels a window that holds the focus.
  if (hit != CurrentSlot && currentKind == kPopUpWindow) return false;
  if (Kind(hit) == kBackdropWindow ||
      (WindowTable(hit, kFlags) & kMovableAndResizable) != kMovableAndResizable)
    return false;
  if (hit != CurrentSlot && currentKind == kOrdinaryWindow) {
    NewFocusWindow(hit);
    LoadCurrentWindow(loop);
  }

  const WindowRecord& w = loop.window;
  int corner = 0;
  if (row == w.top && column == w.right) corner = kTopRight;
  if (row == w.bottom && column == w.right) corner = kBottomRight;
  if (row == w.bottom && column == w.left) corner = kBottomLeft;
  if (row == w.top && column == w.left) corner = kTopLeft;
  const bool both = (press.buttons & kLeftButton) != 0;
  if (corner != 0 || both) {
    DragResizeWindow(hit, corner, row, column, corner != 0 ? -1 : 0, both ? -1 : 0);
    LoadCurrentWindow(loop);
  }
  return false;
}

void PressButtonLook(int item) {
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int foreground = ButtonTable(item, kItemForeground);
  const int background = ButtonTable(item, kItemBackground);
  const std::string& label = ButtonLabels(item);
  if (ButtonTable(item, kStyle) == 1) {
    const int windowText = WindowTable(CurrentSlot, kTextColour);
    const int windowBack = WindowTable(CurrentSlot, kBackground);
    platform::SetColor(windowText, windowBack);
    PrintAt(row, column, " ");
    platform::SetColor(background, foreground);
    PrintAt(row, column + 1, Repeat(' ', width));
    PrintAt(row, LabelColumn(column, width, label) + 1, label);
    platform::SetColor(windowText, windowBack);
    PrintAt(row + 1, column + 1, Repeat(' ', width));
  } else {
    platform::SetColor(background, foreground);
    PrintAt(row, column, Repeat(' ', width));
    PrintAt(row, LabelColumn(column, width, label), label);
  }
}

void ToggleCheckBox(int item) {
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int foreground = ButtonTable(item, kItemForeground);
  const int background = ButtonTable(item, kItemBackground);
  const int windowText = WindowTable(CurrentSlot, kTextColour);
  const int windowBack = WindowTable(CurrentSlot, kBackground);
  if (ButtonTable(item, kStyle) == 0) {
    // Checked looks held down; unchecked looks raised, on its shadow.
    platform::SetColor(background, foreground);
    PrintAt(row, column - 1, Repeat(' ', width));
    PrintAt(row, LabelColumn(column - 1, width, UncheckedText), UncheckedText);
    platform::SetColor(0, windowBack);
    PrintAt(row + 1, column, Repeat(kUpperHalfBlock, width));
    PrintAt(row, column + width - 1, Glyph(kLowerHalfBlock));
    ButtonTable(item, kStyle) = 1;
    ButtonTable(item, kColumn) = column - 1;
    ButtonLabels(item) = UncheckedText;
  } else {
    platform::SetColor(windowText, windowBack);
    PrintAt(row, column, " ");
    platform::SetColor(background, foreground);
    PrintAt(row, column + 1, Repeat(' ', width));
    PrintAt(row, LabelColumn(column + 1, width, CheckedText), CheckedText);
    platform::SetColor(windowText, windowBack);
    PrintAt(row + 1, column + 1, Repeat(' ', width));
    ButtonTable(item, kStyle) = 0;
    ButtonTable(item, kColumn) = column + 1;
    ButtonLabels(item) = CheckedText;
  }
}

void ApplyRadioRule(int item) {
  // The ring is followed at most once around, even if its links were never closed.
  int member = ButtonTable(item, kRingNext);
  for (int steps = 0; steps < MaxButtons && member >= 1 && member <= MaxButtons && member != item;
       ++steps) {
    if (ButtonTable(member, kStyle) == 0) {
      ToggleCheckBox(member);
      DrawButton(member, 1);
    }
    member = ButtonTable(member, kRingNext);
  }
}

}  // namespace kit
