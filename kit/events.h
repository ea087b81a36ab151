// The event loop: one pass polls the mouse steps and the keyboard; keys, focus, window switch.
#pragma once

#include "kit/kit.h"

namespace kit {

// Waits for the next event the caller must act on and returns the handle of the window current
// on return. event: on entry TimeoutRequest for a poll that gives up after kTimeoutTicks timer
// ticks (leaving the event unchanged), anything else to wait; on return EventCancel,
// EventListChoice, EventButton or a hot-key value.
int WaitForEvent(int& event);

// The state of one call of WaitForEvent. Calls nest (the about box waits inside the loop), so
// each call has its own.
struct EventLoop {
  explicit EventLoop(int& e) : event(e) {}
  int& event;  // the caller's KitEvent; set when the call is to end with an event
  // The current window as LoadCurrentWindow last read it, kept in step by a move; fields 14, 15,
  // 16 and 19..22 are always read from the table itself.
  WindowRecord window;
  bool closeBox = false;        // the frame's top-left cell shows CloseBoxChar
  int thumbCursor = 0;          // the mouse text cursor word while a thumb is dragged
  float linesPerTrackCell = 0;  // the scroll bar's track metrics; only with a mouse
  float trackNudge = 0;
  int direction = 0;  // the focus direction last used in this call (0 at its start)
};

// Reads the current window into loop and drains the keyboard. Runs at the start of a call and
// after every change of the current window made by the loop, including the mouse steps and a
// resize.
void LoadCurrentWindow(EventLoop& loop);

// How a focus loop ended.
enum class FocusEnd {
  Event,     // the call ends: loop.event holds the event
  Settled,   // MoveItemFocus returned 0: the focus stays where it came to
  Dropped,   // a text field's editing ended with Esc: no item has the focus now
  Switched,  // Ctrl+Page Up ended a text field's editing and the window switch gave no event
};

// Moves the focus in direction (+1 or -1) until it settles, letting every text field reached be
// edited; the key that ends an editing decides the next direction. A text field left with Esc
// drops the focus when a mouse is present (or always, with escDrops) and otherwise cancels.
FocusEnd RunFocusLoop(EventLoop& loop, int direction, bool escDrops = false);

// Ctrl+Page Up by the current window's kind: an ordinary window raises the lowest window that
// can take the focus, a pop-up cancels (returns true with loop.event = EventCancel), the other
// kinds do nothing.
bool SwitchWindow(EventLoop& loop);

}  // namespace kit
