// The event loop's mouse side: the left- and right-button steps (window focus by click, close box,
// scroll bar, list lines, items) and the pressed looks of push buttons and check boxes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

namespace {

namespace Console = platform::Console;

// Mouse waits, in timer ticks.
constexpr int kDoubleClickTicks = 4;
constexpr int kRepeatDelayTicks = 3;
constexpr int kTrackRepeatTicks = 2;

constexpr int kLeftDown = 1;
constexpr int kRightDown = 2;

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

int& Field(int f) {
  return WindowTable(CurrentSlot, f);
}

bool IsItem(int item) {
  return item >= 1 && item <= MaxButtons;
}

int Kind(int slot) {
  return std::abs(WindowTable(slot, kKind));
}

// A press as the driver reports it, in its own units and as a text cell.
struct Press {
  int buttons = 0;  // the buttons down at the time of the query
  int count = 0;    // presses since the previous query of the button
  int x = 0, y = 0;
  int Row() const { return y / MouseRowScale + 1; }
  int Column() const { return x / MouseColScale + 1; }
};

Press QueryButton(int button) {
  Press p;
  p.buttons = button;
  platform::GetButtonPress(p.buttons, p.count, p.x, p.y);
  return p;
}

struct Status {
  int buttons = 0, x = 0, y = 0;
  int Row() const { return y / MouseRowScale + 1; }
  int Column() const { return x / MouseColScale + 1; }
};

Status MouseNow() {
  Status s;
  platform::MouseStatus(s.buttons, s.x, s.y);
  return s;
}

// Polls the mouse until the left button is up; the last position read.
Status WaitForLeftRelease() {
  Status s = MouseNow();
  while ((s.buttons & kLeftDown) != 0) s = MouseNow();
  return s;
}

bool HeldAt(const Status& s, const Press& p) {
  return (s.buttons & kLeftDown) != 0 && s.x == p.x && s.y == p.y;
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

void FullMouseRange() {
  platform::SetMouseColRange(0, (ScreenCols - 1) * MouseColScale);
  platform::SetMouseRowRange(0, (ScreenRows - 1) * MouseRowScale);
}

// The first line a click on track row r asks for: the end cells stand for the first line and the
// last page, the cells between for equal shares of the rest.
int TrackTarget(const WindowSnapshot& w, int r) {
  if (r == w.top + 1) return 1;
  if (r == w.bottom - 1) return w.lineCount - w.visibleLines + 1;
  float p = static_cast<float>(r - w.top - 1);
  if (p == 1.0f) p = 0.999999f;
  const float x = (p - 1.0f) * w.linesPerTrackCell + 1.0f + 1.0f + w.trackNudge;
  const float whole = std::floor(x);
  return static_cast<int>(whole) + (x > whole ? 1 : 0);
}

void DrawBarCell(int row, int column, int code, int foreground, int background) {
  platform::SetColor(foreground, background);
  PrintAt(row, column, Run(1, code));
}

// The thumb follows the mouse as a cursor shape; the list moves once, on release.
void DragThumb(const WindowSnapshot& w, int row) {
  const int column = w.right;
  platform::SetMouseColRange((column - 1) * MouseColScale, (column - 1) * MouseColScale);
  platform::SetMouseRowRange((w.top - 1) * MouseRowScale + MouseRowScale,
                             (w.bottom - 1) * MouseRowScale - MouseRowScale);
  DrawBarCell(row, column, ScrollTrackChar, w.foreground, w.background);
  platform::SetMouseTextCursor(0xF000, w.thumbCursor);
  platform::MouseShow();

  const int releaseRow = WaitForLeftRelease().Row();
  if (releaseRow == row) {
    platform::MouseHide();
    DrawBarCell(row, column, ScrollThumbChar, w.closeBoxColour, w.background);
    platform::MouseShow();
  } else {
    const int d = TrackTarget(w, releaseRow) - Field(kFirstLine);
    if (d < 0) {
      ScrollTextUp(2, -d);
    } else if (d > 0) {
      ScrollTextDown(2, d);
    } else if (releaseRow > row) {
      ScrollTextDown(2, 1);
    } else {
      ScrollTextUp(2, 1);
    }
  }
  platform::SetMouseTextCursor(MouseScreenMask, MouseCursorMask);
  FullMouseRange();
}

// Pages towards a clicked track cell; held down, pages on every 2 ticks until it is reached.
void ClickTrack(const WindowSnapshot& w, int row, const Press& press) {
  platform::MouseShow();
  const int target = TrackTarget(w, row);
  const int d = Field(kFirstLine) - target;
  const int page = w.visibleLines - 1;
  if (d != 0) {
    const bool up = d > 0;
    auto step = [&] {
      const int gap = up ? Field(kFirstLine) - target : target - Field(kFirstLine);
      const int n = std::clamp(gap, 0, std::max(page, 0));
      if (up) {
        ScrollTextUp(2, n);
      } else {
        ScrollTextDown(2, n);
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
    ScrollTextUp(2, 1);
  } else {
    ScrollTextDown(2, 1);
  }
}

void ScrollBarPress(const WindowSnapshot& w, int row, const Press& press) {
  if (row == w.top || row == w.bottom) {
    const bool up = row == w.top;
    auto step = [up] {
      if (up) {
        ScrollTextUp(1, 1);
      } else {
        ScrollTextDown(1, 1);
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
    DragThumb(w, row);
  } else {
    ClickTrack(w, row, press);
  }
}

void DrawListLine(const WindowSnapshot& w, int line, int row, int foreground, int background) {
  const std::string& text = ScrollText(w.textStore, line);
  platform::SetColor(foreground, background);
  PrintAt(row, w.textLeft, text.substr(0, static_cast<size_t>(std::max(w.textWidth, 0))));
}

// A click on a line makes it current; a double click chooses it.
bool TextLinePress(EventLoop& loop, int row, const Press& press) {
  const WindowSnapshot& w = loop.window;
  HideMouseCursor();
  DrawListLine(w, Field(kCurrentLine), Field(kCurrentRow), w.closeBoxColour, w.background);
  const int line = Field(kFirstLine) - w.textTop + row;
  DrawListLine(w, line, row, w.background, w.closeBoxColour);
  ShowMouseCursor();
  Field(kCurrentRow) = row;
  Field(kCurrentLine) = line;

  const int focused = Field(kFocusItem);
  Field(kFocusItem) = -1;
  if (IsItem(focused) && ButtonTable(focused, kItemKind) != kTextField &&
      ButtonTable(focused, kOwner) > 0) {
    DrawButton(focused, 1);
  }

  if (press.count > 1) {
    loop.event = EventListChoice;
    return true;
  }
  platform::DelayTicks(kDoubleClickTicks);
  const Press again = QueryButton(0);
  if (again.count > 0 && again.x == press.x && again.y == press.y &&
      (again.buttons & kRightDown) == 0) {
    loop.event = EventListChoice;
    return true;
  }
  return false;
}

// A double click on the close box cancels; holding the corner starts a move.
bool CornerPress(EventLoop& loop, const Press& press) {
  if (press.count > 1) {
    if (loop.window.closeBox) {
      loop.event = EventCancel;
      return true;
    }
    return false;
  }
  platform::DelayTicks(kDoubleClickTicks);
  const Press again = QueryButton(0);
  if (again.count > 0) {
    if ((again.buttons & kRightDown) == 0 && again.x == press.x && again.y == press.y &&
        loop.window.closeBox) {
      loop.event = EventCancel;
      return true;
    }
    return false;
  }
  if (again.buttons == kLeftDown && press.buttons == kLeftDown && (Field(kFlags) & 1) != 0) {
    DragMoveWindow(press.x, press.y, loop.window);
  }
  return false;
}

// How a click on a text field ends, by the key that ended its editing; the focus loop may go
// on from it. Returns true when the call ends; settled is set when the scan of items may go on.
bool TextFieldPress(EventLoop& loop, int item, bool& settled) {
  settled = false;
  ShowMouseCursor();
  const int k = EditTextField(item);
  int direction = loop.direction;
  switch (k) {
    case kKeyEsc:
      Field(kFocusItem) = -1;
      return false;
    case kKeyCtrlPageUp: {
      Field(kFocusItem) = -1;
      const int kind = Kind(CurrentSlot);
      if (SwitchWindow(loop)) return true;
      if (kind != 4) return false;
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
        return true;
      }
      break;
    }
  }
  switch (RunFocusLoop(loop, direction, true)) {
    case FocusEnd::Event:
      return true;
    case FocusEnd::Settled:
      settled = true;
      return false;
    default:
      return false;
  }
}

// Scans the current window's items for the press; true when the call ends.
bool ItemPress(EventLoop& loop, int row, int column) {
  for (int b = 1; b <= MaxButtons; ++b) {
    if (ButtonTable(b, kOwner) != CurrentSlot || ButtonTable(b, kItemKind) == kStaticText ||
        ButtonTable(b, kRow) != row || column < ButtonTable(b, kColumn) ||
        column > ButtonTable(b, kColumn) + ButtonTable(b, kWidth) - 1) {
      continue;
    }
    const int kind = ButtonTable(b, kItemKind);
    const int width = ButtonTable(b, kWidth);
    HideMouseCursor();
    const int prev = Field(kFocusItem);
    Field(kFocusItem) = b;
    bool prevLost = false;
    if (IsItem(prev) && ButtonTable(prev, kItemKind) != kTextField &&
        ButtonTable(prev, kOwner) > 0 &&
        (((kind == kPushButton || kind == kCheckBox) && width > 0) || kind == kTextField)) {
      DrawButton(prev, 1);
      prevLost = true;
    }

    if (kind == kPushButton) {
      if (width <= 0) {
        Field(kFocusItem) = prev;
        ShowMouseCursor();
        return false;
      }
      PressButtonLook(b);
      ShowMouseCursor();
      const Status release = WaitForLeftRelease();
      // A button with a shadow shows its face one column to the right while it is held.
      const int face = ButtonTable(b, kColumn) + (ButtonTable(b, kStyle) == 1 ? 1 : 0);
      const bool onFace = release.Row() == ButtonTable(b, kRow) && release.Column() >= face &&
                          release.Column() <= face + width - 1;
      HideMouseCursor();
      ShowButton(b);
      if (onFace) {
        DrawButton(b, 0);
        ShowMouseCursor();
        loop.event = EventButton;
        return true;
      }
      if (prevLost) DrawButton(prev, 0);
      Field(kFocusItem) = prev;
      ShowMouseCursor();
      return false;
    }

    if (kind == kTextField) {
      bool settled = false;
      if (TextFieldPress(loop, b, settled)) return true;
      if (!settled) return false;
      continue;
    }

    if (kind == kCheckBox) {
      ToggleCheckBox(b);
      ShowMouseCursor();
      const Status release = WaitForLeftRelease();
      const int face = ButtonTable(b, kColumn);
      const bool onFace = release.Row() == ButtonTable(b, kRow) && release.Column() >= face &&
                          release.Column() <= face + width - 1;
      HideMouseCursor();
      if (onFace) {
        if (ButtonTable(b, kFirstShown) != 0) ApplyRadioRule(b);
        ShowMouseCursor();
        continue;
      }
      ToggleCheckBox(b);
      if (prevLost) {
        DrawButton(b, 1);
        DrawButton(prev, 0);
      }
      Field(kFocusItem) = prev;
      ShowMouseCursor();
      return false;
    }
    ShowMouseCursor();
  }
  return false;
}

}  // namespace

bool LeftButtonStep(EventLoop& loop) {
  const Press press = QueryButton(0);
  if (press.count < 1 || (press.buttons & kRightDown) != 0 || CurrentSlot < 1) return false;
  const int row = press.Row(), column = press.Column();
  const int hit = WindowAt(row, column);
  const int currentKind = Kind(CurrentSlot);
  if (hit != CurrentSlot && currentKind == 3) {
    loop.event = EventCancel;
    return true;
  }
  if (hit == -1 || Kind(hit) == 4) return false;
  if (hit != CurrentSlot && currentKind == 1) {
    NewFocusWindow(hit);
    LoadCurrentWindow(loop);
  }

  const WindowSnapshot& w = loop.window;
  if (row == w.top && column == w.left) return CornerPress(loop, press);
  if (column == w.right && row >= w.top && row <= w.bottom && w.frameStyle > 0 &&
      w.firstLine > -1) {
    ScrollBarPress(w, row, press);
    return false;
  }
  if (w.firstLine > -1 && row >= w.textTop && row <= w.textBottom && column >= w.textLeft &&
      column <= w.textRight && row - w.textTop + Field(kFirstLine) <= w.lineCount) {
    return TextLinePress(loop, row, press);
  }
  return ItemPress(loop, row, column);
}

bool RightButtonStep(EventLoop& loop) {
  const Press press = QueryButton(1);
  if ((press.buttons & kRightDown) == 0 || CurrentSlot < 1) return false;
  const int row = press.Row(), column = press.Column();
  const int hit = WindowAt(row, column);
  if (hit == -1) return false;
  const int currentKind = Kind(CurrentSlot);
  // Unlike the left button, the right one never cancels a window that holds the focus.
  if (hit != CurrentSlot && currentKind == 3) return false;
  if (Kind(hit) == 4 || (WindowTable(hit, kFlags) & 3) != 3) return false;
  if (hit != CurrentSlot && currentKind == 1) {
    NewFocusWindow(hit);
    LoadCurrentWindow(loop);
  }

  const WindowSnapshot& w = loop.window;
  int corner = 0;
  if (row == w.top && column == w.right) corner = 1;
  if (row == w.bottom && column == w.right) corner = 2;
  if (row == w.bottom && column == w.left) corner = 3;
  if (row == w.top && column == w.left) corner = 4;
  const bool both = (press.buttons & kLeftDown) != 0;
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
