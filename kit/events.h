// The event loop: one pass polls the mouse steps and the keyboard; keys, focus, window switch.
#pragma once

namespace kit {

// Key codes as the event loop reads them: the character code, or the scan code negated for
// extended keys.
inline constexpr int kKeyCtrlA = 1;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyShiftTab = -15;
inline constexpr int kKeyHome = -71;
inline constexpr int kKeyUp = -72;
inline constexpr int kKeyPageUp = -73;
inline constexpr int kKeyLeft = -75;
inline constexpr int kKeyRight = -77;
inline constexpr int kKeyEnd = -79;
inline constexpr int kKeyDown = -80;
inline constexpr int kKeyPageDown = -81;
inline constexpr int kKeyCtrlPageUp = -132;

// Waits for the next event the caller must act on and returns the handle of the window current
// on return. event: on entry TimeoutRequest for a poll that gives up after 9 timer ticks
// (leaving the event unchanged), anything else to wait; on return EventCancel,
// EventListChoice, EventButton or a hot-key value.
int WaitForEvent(int& event);

// The copy of the current window's record the loop works from, with its derived values.
struct WindowSnapshot {
  int top = 0, left = 0, bottom = 0, right = 0;  // frame (fields 1..4)
  int background = 0, foreground = 0;            // fields 5, 6
  int frameStyle = 0;                            // field 7: > 0 a scroll bar
  int closeBoxColour = 0;                        // field 8, also the text colour of lists
  int firstLine = -1;                            // field 9: -1 without scroll text
  int textTop = 0, textLeft = 0, textBottom = 0, textRight = 0;  // fields 10..13
  int lineCount = 0;                                             // field 17
  int textStore = 0;                                             // field 18
  int visibleLines = 0;                                          // text rows shown
  int textWidth = 0;                                             // characters shown per line
  int innerHeight = 0;    // frame rows between the top and bottom frame lines
  int thumbCursor = 0;    // mouse text cursor word while a thumb is dragged
  int cornerChar = 0;     // the character in the frame's top-left cell
  bool closeBox = false;  // cornerChar is CloseBoxChar
  // Mouse units of the frame's columns and rows; only with a mouse.
  int mouseLeft = 0, mouseRight = 0, mouseTop = 0, mouseBottom = 0;
  // The scroll bar's track metrics; only with a mouse.
  float linesPerTrackCell = 0;
  float trackNudge = 0;
};

// The state of one call of WaitForEvent. Calls nest (the about box waits inside the loop), so
// each call has its own.
struct EventLoop {
  explicit EventLoop(int& e) : event(e) {}
  int& event;             // the caller's KitEvent; set when the call is to end with an event
  WindowSnapshot window;  // the current window, as LoadCurrentWindow last read it
  int direction = 0;      // the focus direction last used in this call (0 at its start)
};

// Reads the snapshot of the current window, and empties the keyboard queue (pausing 10 ticks
// after every 14 keys thrown away). Runs at the start of a call and after every change of the
// current window made by the loop, including the mouse steps and a resize.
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

// Ctrl+Page Up by the current window's kind: kind 1 raises the lowest window that can take the
// focus, kind 3 cancels (returns true with loop.event = EventCancel), kinds 2 and 4 do nothing.
bool SwitchWindow(EventLoop& loop);

// The value of the first HotKeyTable row whose key is code; false when there is none.
bool FindHotKey(int code, int& value);

// Mouse steps: hooks of the mouse side of the loop, called in every pass while MousePresent,
// the left-button step first, then the right-button step, before a key is read. Each returns
// true to end the call, with loop.event set to the event; false lets the pass go on. They work
// from loop.window and must call LoadCurrentWindow(loop) after changing the current window
// (NewFocusWindow, a resize); they may use RunFocusLoop (with loop.direction as the direction
// last used), SwitchWindow and FindHotKey, and read and write the kit tables.
bool LeftButtonStep(EventLoop& loop);
bool RightButtonStep(EventLoop& loop);

// A push button drawn pressed (pushed one cell right and down onto its shadow when it has one).
void PressButtonLook(int item);
// Flips a check box between checked and unchecked and redraws it.
void ToggleCheckBox(int item);
// After item was toggled: every other checked member of its radio ring is unchecked.
void ApplyRadioRule(int item);

}  // namespace kit
