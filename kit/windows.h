// Opening, framing, saving and restoring, and closing windows; raising them and moving the item
// focus; and the small screen helpers these share with the rest of the kit.
#pragma once

#include <cstdint>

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

// Raises the window in slot to the top of the stacking order and makes it current, composing the
// screen from the saved cells. Kind 4 windows are left where they are.
void NewFocusWindow(int slot);

// Moves the item focus of the current window by step (+1 or -1). Returns 0, or the key that
// ended editing when the focus lands on a text field.
int MoveItemFocus(int step);

// Hide and show the mouse cursor around drawing, when a mouse is present.
void HideMouseCursor();
void ShowMouseCursor();

// Text video memory, cells addressed by 1-based row and column of the active page.
int CellOffset(int row, int column);
uint16_t ReadScreenWord(int row, int column);
void WriteScreenWord(int row, int column, uint16_t word);

// Whether the window in slot has a shadow (kind positive), and its covered rectangle: the frame
// plus the shadow band when it has one. Uses |left|.
bool HasShadow(int slot);
void CoveredRect(int slot, int& top, int& left, int& bottom, int& right);

}  // namespace kit
