// Moving and resizing windows with the mouse: the drag outline and the two drags.
#pragma once

#include "kit/kit.h"

namespace kit {

// The white double-line outline of a rectangle, drawn over the screen and taken off again; the
// cells beneath are kept in OutlineSave.
void DrawOutline(int top, int left, int bottom, int right);
void EraseOutline(int top, int left, int bottom, int right);

// Moves the current window while the left button is held (pressX, pressY: where the button went
// down on the window's top-left frame cell); only an outline follows the mouse, the window
// itself moves once, on release. window is the event loop's record of it, kept in step.
void DragMoveWindow(int pressX, int pressY, WindowRecord& window);

// The frame corners a resize drags.
enum Corner { kTopRight = 1, kBottomRight = 2, kBottomLeft = 3, kTopLeft = 4 };

// Resizes the current window: a right-button drag of a frame corner (corner 1 top right,
// 2 bottom right, 3 bottom left, 4 top left, pressed at row, column), or, with both buttons down
// over it (slot), shrinks it to its smallest size and back. onCorner and bothButtons are -1 or 0.
// The event loop reads the window's record again afterwards.
void DragResizeWindow(int slot, int corner, int row, int column, int onCorner, int bothButtons);

}  // namespace kit
