// Raising a window to the top of the stacking order, and moving the item focus inside the
// current window.
#pragma once

namespace kit {

// Raises the window in slot to the top of the stacking order and makes it current, composing the
// screen from the saved cells. Backdrop windows (kind 4) are left where they are.
void NewFocusWindow(int slot);

// Moves the item focus of the current window by step (+1 or -1). Returns 0, or the key that
// ended editing when the focus lands on a text field.
int MoveItemFocus(int step);

}  // namespace kit
