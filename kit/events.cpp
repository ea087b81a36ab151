// The event loop's keyboard side: the window snapshot, key dispatch, focus loop, window switch.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "pc/bios_data.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

namespace {

namespace Console = platform::Console;

// Keys typed before a focus change are not meant for the new window.
constexpr int kDrainBurst = 14;
constexpr int kDrainPause = 10;
constexpr int kPressedLookTicks = 4;
constexpr int kTimeoutTicks = 9;

int& CurrentField(int f) {
  return WindowTable(CurrentSlot, f);
}

int TickByte() {
  return platform::PeekByte(0, pc::bios::kTicks);
}

int KeyCode(const std::string& key) {
  if (key.size() >= 2) return -static_cast<unsigned char>(key[1]);
  return static_cast<unsigned char>(key[0]);
}

void DrainKeyboard() {
  int inRow = 0;
  while (!Console::ReadKey().empty()) {
    if (++inRow == kDrainBurst) {
      platform::DelayTicks(kDrainPause);
      inRow = 0;
    }
  }
}

bool IsItem(int item) {
  return item >= 1 && item <= MaxButtons;
}

// Enter: chooses the current line when nothing is focused, presses the focused button or
// toggles the focused check box.
bool EnterKey(EventLoop& loop) {
  if (CurrentSlot < 1) return false;
  const int b = CurrentField(kFocusItem);
  if (!IsItem(b) || ButtonTable(b, kOwner) <= 0 ||
      (ButtonTable(b, kItemKind) == kPushButton && ButtonTable(b, kWidth) <= 0)) {
    if (CurrentField(kFirstLine) > -1) {
      loop.event = EventListChoice;
      return true;
    }
    return false;
  }
  if (ButtonTable(b, kItemKind) == kPushButton) {
    HideMouseCursor();
    PressButtonLook(b);
    platform::DelayTicks(kPressedLookTicks);
    ShowButton(b);
    DrawButton(b, 0);
    ShowMouseCursor();
    loop.event = EventButton;
    return true;
  }
  if (ButtonTable(b, kItemKind) == kCheckBox) {
    HideMouseCursor();
    ToggleCheckBox(b);
    if (ButtonTable(b, kFirstShown) != 0) ApplyRadioRule(b);
    ShowMouseCursor();
  }
  return false;
}

// One key from the queue, handled; true when the call ends.
bool KeyStep(EventLoop& loop) {
  const std::string key = Console::ReadKey();
  if (key.empty()) return false;
  int code = KeyCode(key);
  // Outside lists the vertical arrows move the focus.
  if (loop.window.firstLine == -1) {
    if (code == kKeyUp) code = kKeyShiftTab;
    if (code == kKeyDown) code = kKeyTab;
  }
  const int page = std::max(loop.window.textBottom - loop.window.textTop, 1);
  switch (code) {
    case kKeyUp:
      ScrollTextUp(1, 1);
      return false;
    case kKeyDown:
      ScrollTextDown(1, 1);
      return false;
    case kKeyPageUp:
      ScrollTextUp(2, page);
      return false;
    case kKeyPageDown:
      ScrollTextDown(2, page);
      return false;
    case kKeyHome:
      ScrollTextUp(3, 1);
      return false;
    case kKeyEnd:
      ScrollTextDown(3, 1);
      return false;
    case kKeyEsc:
      loop.event = EventCancel;
      return true;
    case kKeyEnter:
      return EnterKey(loop);
    case kKeyTab:
    case kKeyRight:
      return RunFocusLoop(loop, +1) == FocusEnd::Event;
    case kKeyShiftTab:
    case kKeyLeft:
      return RunFocusLoop(loop, -1) == FocusEnd::Event;
    case kKeyCtrlPageUp:
      return SwitchWindow(loop);
    case kKeyCtrlA:
      ShowAboutBox();
      return false;
    default: {
      int value = 0;
      if (FindHotKey(code, value)) {
        loop.event = value;
        return true;
      }
      return false;
    }
  }
}

}  // namespace

void LoadCurrentWindow(EventLoop& loop) {
  WindowSnapshot& w = loop.window;
  w = WindowSnapshot{};
  if (CurrentSlot >= 1) {
    w.top = CurrentField(kTop);
    w.left = CurrentField(kLeft);
    w.bottom = CurrentField(kBottom);
    w.right = CurrentField(kRight);
    w.background = CurrentField(kBackground);
    w.foreground = CurrentField(kForeground);
    w.frameStyle = CurrentField(kFrameStyle);
    w.closeBoxColour = CurrentField(kCloseBoxColour);
    w.firstLine = CurrentField(kFirstLine);
    w.textTop = CurrentField(kTextTop);
    w.textLeft = CurrentField(kTextLeft);
    w.textBottom = CurrentField(kTextBottom);
    w.textRight = CurrentField(kTextRight);
    w.lineCount = CurrentField(kLineCount);
    w.textStore = CurrentField(kTextStore);
    w.visibleLines = w.textBottom - w.textTop + 1;
    w.textWidth = w.textRight - w.textLeft + 1;
    w.innerHeight = w.bottom - w.top - 1;
    w.thumbCursor = w.closeBoxColour * 256 + ThumbDragCursorChar;

    HideMouseCursor();
    w.cornerChar = Console::ReadCell(w.top, std::abs(w.left));
    ShowMouseCursor();
    w.closeBox = w.cornerChar == CloseBoxChar;

    if (MousePresent) {
      w.mouseLeft = (w.left - 1) * MouseColScale;
      w.mouseRight = (w.right - 1) * MouseColScale;
      w.mouseTop = (w.top - 1) * MouseRowScale;
      w.mouseBottom = (w.bottom - 1) * MouseRowScale;
      // The track has innerHeight cells; its two end cells stand for the first line and the
      // last page.
      w.linesPerTrackCell = LinesPerTrackCell(w.lineCount, w.visibleLines, w.innerHeight);
      w.trackNudge = w.linesPerTrackCell != std::floor(w.linesPerTrackCell) ? 0.000001f : 0.0f;
    }
  }
  DrainKeyboard();
}

bool FindHotKey(int code, int& value) {
  for (int row = 1; row < HotKeyTable.First() + HotKeyTable.Size1(); ++row) {
    if (HotKeyTable(row, 1) == code) {
      value = HotKeyTable(row, 2);
      return true;
    }
  }
  return false;
}

FocusEnd RunFocusLoop(EventLoop& loop, int direction, bool escDrops) {
  loop.direction = direction;
  if (CurrentSlot < 1) return FocusEnd::Settled;
  for (;;) {
    const int m = MoveItemFocus(loop.direction);
    switch (m) {
      case 0:
        return FocusEnd::Settled;
      case kKeyEsc:
        if (MousePresent || escDrops) {
          CurrentField(kFocusItem) = -1;
          return FocusEnd::Dropped;
        }
        loop.event = EventCancel;
        return FocusEnd::Event;
      case kKeyCtrlPageUp:
        CurrentField(kFocusItem) = -1;
        return SwitchWindow(loop) ? FocusEnd::Event : FocusEnd::Switched;
      case kKeyEnter:
      case kKeyTab:
      case kKeyDown:
        loop.direction = +1;
        break;
      case kKeyShiftTab:
      case kKeyUp:
        loop.direction = -1;
        break;
      default: {
        int value = 0;
        if (FindHotKey(m, value)) {
          loop.event = value;
          return FocusEnd::Event;
        }
        break;
      }
    }
  }
}

bool SwitchWindow(EventLoop& loop) {
  if (CurrentSlot < 1) return false;
  switch (std::abs(CurrentField(kKind))) {
    case 1:
      if (WindowCount > 1) {
        for (int position = 1; position <= WindowCount; ++position) {
          const int slot = StackOrder(position);
          if (std::abs(WindowTable(slot, kKind)) != 4) {
            NewFocusWindow(slot);
            LoadCurrentWindow(loop);
            break;
          }
        }
      }
      return false;
    case 3:
      loop.event = EventCancel;
      return true;
    default:
      return false;
  }
}

int WaitForEvent(int& event) {
  int handle = -1;
  EventLoop loop(event);
  LoadCurrentWindow(loop);
  int start = 0;
  if (event == TimeoutRequest) start = TickByte();

  for (;;) {
    if (MousePresent) {
      if (LeftButtonStep(loop) || RightButtonStep(loop)) break;
    }
    if (KeyStep(loop)) break;
    if (event == TimeoutRequest) {
      int now = TickByte();
      if (now < start) now += 256;
      if (now >= start + kTimeoutTicks) break;
    }
  }
  if (CurrentSlot >= 1) handle = SlotHandle(CurrentSlot);
  return handle;
}

}  // namespace kit
