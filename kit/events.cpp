// The event loop's keyboard side: the current window's record, key dispatch, focus loop, window
// switch.
#include "kit/events.h"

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

// Only the low byte of the BIOS tick count is read, so the value runs from 0 to 255 and starts
// again at 0; WaitForEvent allows for that wrap.
int TickByte() {
  return platform::PeekByte(0, pc::bios::kTicks);
}

// Enter: chooses the current line when nothing is focused, presses the focused button or
// toggles the focused check box.
bool EnterKey(EventLoop& loop) {
  if (CurrentSlot < 1) return false;
  const int b = CurrentField(kFocusItem);
  // IsItem comes first so that a bad focus number never indexes ButtonTable. A free entry or a
  // push button without width counts as no focus, so Enter falls through to the list choice.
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
    // ShowButton restores the resting look with its shadow; look 0 then exchanges the colours
    // again, since the button still has the focus.
    DrawButton(b, 0);
    ShowMouseCursor();
    loop.event = EventButton;
    return true;
  }
  if (ButtonTable(b, kItemKind) == kCheckBox) {
    HideMouseCursor();
    ToggleCheckBox(b);
    if (ButtonTable(b, kRingNext) != 0) ApplyRadioRule(b);
    ShowMouseCursor();
  }
  // Toggling a check box gives no event, and Enter on a focused item of another kind does nothing;
  // the loop goes on polling.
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
  // With textTop 5 and textBottom 14 a page is 9 lines; equal values would give 0, so 1 is the
  // least.
  const int page = std::max(loop.window.textBottom - loop.window.textTop, 1);
  switch (code) {
    case kKeyUp:
      ScrollTextUp(kByLines, 1);
      return false;
    case kKeyDown:
      ScrollTextDown(kByLines, 1);
      return false;
    case kKeyPageUp:
      ScrollTextUp(kByPage, page);
      return false;
    case kKeyPageDown:
      ScrollTextDown(kByPage, page);
      return false;
    case kKeyHome:
      ScrollTextUp(kToEnd, 1);
      return false;
    case kKeyEnd:
      ScrollTextDown(kToEnd, 1);
      return false;
    case kKeyEsc:
      loop.event = EventCancel;
      return true;
    case kKeyEnter:
      return EnterKey(loop);
    case kKeyTab:
    case kKeyRight:
      // Only FocusEnd::Event ends the call; after the other results polling continues.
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
      // Hot keys are looked up last, so one registered for a code handled above is never reached
      // here.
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
  loop.window = WindowRecord{};
  loop.closeBox = false;
  loop.thumbCursor = 0;
  loop.linesPerTrackCell = 0;
  loop.trackNudge = 0;
  if (CurrentSlot >= 1) {
    const WindowRecord& w = loop.window = ReadWindow(CurrentSlot);
    // Attribute in the high byte, character in the low one: colour 7 with character 240 gives 7 *
    // 256 + 240 = 2032.
    loop.thumbCursor = w.textColour * 256 + ThumbDragCursorChar;
    // The mouse cursor must be off while the cell is read, or its own look could be taken for the
    // frame's character.
    HideMouseCursor();
    loop.closeBox = Console::ReadCell(w.top, std::abs(w.left)) == CloseBoxChar;
    ShowMouseCursor();
    if (MousePresent) {
      // The track has innerHeight cells; its two end cells stand for the first line and the
      // last page.
      loop.linesPerTrackCell = LinesPerTrackCell(w.lineCount, w.visibleLines, w.innerHeight);
      // Only a fractional ratio gets the nudge: 2.5 lines per cell gives 0.000001, 2.0 gives 0.
      loop.trackNudge =
          loop.linesPerTrackCell != std::floor(loop.linesPerTrackCell) ? 0.000001f : 0.0f;
    }
  }
  // Keys typed before the change of window are dropped, so they can't act on the new one.
  DrainKeyboard();
}

FocusEnd RunFocusLoop(EventLoop& loop, int direction, bool escDrops) {
  loop.direction = direction;
  if (CurrentSlot < 1) return FocusEnd::Settled;
  for (;;) {
    const int m = MoveItemFocus(loop.direction);
    switch (m) {
      case 0:
        // Zero also comes back when no item lies further that way. The focus is then -1, and the
        // next move starts at item 1 going forward or at MaxButtons going back.
        return FocusEnd::Settled;
      case kKeyEsc:
        if (MousePresent || escDrops) {
          CurrentField(kFocusItem) = -1;
          return FocusEnd::Dropped;
        }
        loop.event = EventCancel;
        return FocusEnd::Event;
      case kKeyCtrlPageUp:
        // Cleared before the switch, while CurrentField still refers to the window being left.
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
        // A key with no meaning here keeps the last direction, so the focus moves on from the
        // field.
        break;
      }
    }
  }
}

bool SwitchWindow(EventLoop& loop) {
  if (CurrentSlot < 1) return false;
  switch (Kind(CurrentSlot)) {
    case kOrdinaryWindow:
      if (WindowCount > 1) {
        // Position 1 is the bottom of the stack, so repeated switches cycle through the windows:
        // order 1, 2, 3 becomes 2, 3, 1. Raising a window reorders StackOrder, hence the break
        // straight after it.
        for (int position = 1; position <= WindowCount; ++position) {
          const int slot = StackOrder(position);
          if (Kind(slot) != kBackdropWindow) {
            NewFocusWindow(slot);
            LoadCurrentWindow(loop);
            break;
          }
        }
      }
      return false;
    case kPopUpWindow:
      loop.event = EventCancel;
      return true;
    default:
      return false;
  }
}

int WaitForEvent(int& event) {
  int handle = -1;
  // loop refers to the caller's event, so a step that sets loop.event has already delivered the
  // result.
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
      // Undoes one wrap of the tick byte: from start 250, a reading of 4 counts as 260, 10 ticks
      // later.
      if (now < start) now += 256;
      if (now >= start + kTimeoutTicks) break;
    }
  }
  // Looked up only now because the steps may have changed the current window; with none, -1 is
  // returned.
  if (CurrentSlot >= 1) handle = SlotHandle(CurrentSlot);
  return handle;
}

}  // namespace kit
