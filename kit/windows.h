// Opening, framing, saving and restoring, and closing windows.
#pragma once

namespace kit {

// Opens a window and makes it current; with a negative left it redraws the current window at
// the new place instead. Returns the handle (HandleCounter in redraw mode) or a negative code.
// left, background, foreground, frameStyle, closeBoxColour and kind are written back.
int Blankwin(int top, int& left, int bottom, int right, int& background, int& foreground,
             int& frameStyle, int& closeBoxColour, int closeBox, int& kind);

// Closes the current window (or only takes it off the screen while its left is negative).
// Returns 0, or 1 when no window is open.
int CloseWindow();

// -1 and slot set when handle is open, else 0 and slot = -1.
int FindSlot(int handle, int& slot);

}  // namespace kit
