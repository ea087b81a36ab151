// Moving and resizing windows with the mouse: the drag outline, the move, the corner drag, the
// two-button shrink, and the proportional layout of a resized window's items.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

namespace {

// White on black double-line frame pieces.
constexpr uint16_t kOutlineTopLeft = 0x0FC9;
// The high byte is the colour attribute and the low byte the character, as in a cell of text-mode
// screen memory.
constexpr uint16_t kOutlineTopRight = 0x0FBB;
constexpr uint16_t kOutlineBottomLeft = 0x0FC8;
constexpr uint16_t kOutlineBottomRight = 0x0FBC;
constexpr uint16_t kOutlineHorizontal = 0x0FCD;
constexpr uint16_t kOutlineVertical = 0x0FBA;

// Visits the outline's cells in OutlineSave order: top line, bottom line, left side, right side.
template <class Visit>
void ForOutlineCells(int top, int left, int bottom, int right, Visit visit) {
  // Indexes start at 1 and run without gaps: a frame 5 wide and 4 high has its top at 1 to 5,
  // bottom at 6 to 10, left side at 11 and 12 and right side at 13 and 14. The corners belong to
  // the horizontal lines only. A cell visited twice would make DrawOutline save its own outline
  // piece as the background.
  const int w = right - left + 1;
  const int n = bottom - top - 1;
  for (int c = 0; c < w; ++c) {
    const uint16_t piece = c == 0       ? kOutlineTopLeft
                           : c == w - 1 ? kOutlineTopRight
                                        : kOutlineHorizontal;
    visit(1 + c, top, left + c, piece);
  }
  for (int c = 0; c < w; ++c) {
    const uint16_t piece = c == 0       ? kOutlineBottomLeft
                           : c == w - 1 ? kOutlineBottomRight
                                        : kOutlineHorizontal;
    visit(w + 1 + c, bottom, left + c, piece);
  }
  for (int r = 0; r < n; ++r) visit(2 * w + 1 + r, top + 1 + r, left, kOutlineVertical);
  for (int r = 0; r < n; ++r) visit(2 * w + n + 1 + r, top + 1 + r, right, kOutlineVertical);
}

// The window's cells to their new place, the old place restored and the new background saved.
void MoveWindowBy(int dRow, int dCol, WindowRecord& window) {
  const int slot = CurrentSlot;
  const int top = CurrentField(kTop), left = CurrentField(kLeft), bottom = CurrentField(kBottom),
            right = CurrentField(kRight);
  // The picture is copied while the window is still on the screen, and stored under its new
  // coordinates. The mouse cursor and the outline must be gone by now or they would be copied too.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      ComposeCells(column + dCol, row + dRow) = ReadScreenWord(row, column);
    }
  }

  // Left is negative only during the call. The code afterwards goes on with the same slot, its
  // fields and its items, so it counts on CloseWindow leaving them in place for a negative left.
  // The sign is turned back at once because the sums below need the real column.
  CurrentField(kLeft) = -CurrentField(kLeft);
  CloseWindow();
  CurrentField(kLeft) = -CurrentField(kLeft);

  CurrentField(kTop) += dRow;
  CurrentField(kLeft) += dCol;
  CurrentField(kBottom) += dRow;
  CurrentField(kRight) += dCol;
  // The text area and the current row are screen positions, so they move with the frame. With a
  // first line of -1 or less they are left alone.
  if (CurrentField(kFirstLine) > -1) {
    CurrentField(kTextTop) += dRow;
    CurrentField(kTextLeft) += dCol;
    CurrentField(kTextBottom) += dRow;
    CurrentField(kTextRight) += dCol;
    CurrentField(kCurrentRow) += dRow;
  }
  // The caller's record gets the same shift, so that it agrees with the window table.
  window.Shift(dRow, dCol);

  const int newTop = CurrentField(kTop), newLeft = CurrentField(kLeft);
  const int newBottom = CurrentField(kBottom), newRight = CurrentField(kRight);
  for (int row = newTop; row <= newBottom; ++row) {
    for (int column = newLeft; column <= newRight; ++column) CellOwner(column, row, slot) = slot;
  }
  // Hidden items move too, so they are in the right place if a later resize shows them. Their
  // offsets are relative to the window and stay as they are.
  for (int item = 1; item <= MaxButtons; ++item) {
    if (OwnedBy(item, slot)) {
      ButtonTable(item, kRow) += dRow;
      ButtonTable(item, kColumn) += dCol;
    }
  }
  // The new background, shadow cells included, has to be saved after the old place is restored and
  // before the window is drawn. Otherwise, where the two places overlap, the window's own cells
  // would be saved as background.
  for (int row = newTop; row <= newBottom + ShadowRows(slot); ++row) {
    for (int column = newLeft; column <= newRight + ShadowColumns(slot); ++column) {
      SavedScreen(column, row, slot) = ReadScreenWord(row, column);
    }
  }
  for (int row = newTop; row <= newBottom; ++row) {
    for (int column = newLeft; column <= newRight; ++column) {
      WriteScreenWord(row, column, ComposeCells(column, row));
    }
  }
  // The shadow was not copied with the window, so it is drawn afresh over cells whose background
  // is now saved.
  if (HasShadow(slot)) DrawShadow(newTop, newLeft, newBottom, newRight);
}

// One edge of a resized frame: growing takes the target, shrinking stops at the shrink room.
int MovedEdge(int edge, int target, int room, bool lowEdge) {
  // Room is how many cells the edge may give up. A low edge at 5 with target 9 and room 2 stops at
  // 7; a high edge at 20 with target 15 and room 3 stops at 17. Growth is not limited here, so the
  // target must already lie on the screen.
  if (lowEdge) {
    if (target <= edge) return target;
    return edge + std::min(target - edge, room);
  }
  if (target >= edge) return target;
  return edge - std::min(edge - target, room);
}

// Places the current window's items in proportion to its size at creation.
void LayOutItems(int top, int left, int bottom, int right) {
  const int slot = CurrentSlot;
  // Scaling starts from the size and offsets at creation, not from the present places, so rounding
  // errors do not add up over several resizes. In a window created 10 rows high and now 5, offset
  // 3 becomes floor(1.5 + 0.5) = 2.
  const float vertical =
      static_cast<float>(bottom - top + 1) / static_cast<float>(CurrentField(kCreatedHeight));
  const float horizontal =
      static_cast<float>(right - left + 1) / static_cast<float>(CurrentField(kCreatedWidth));
  for (int item = 1; item <= MaxButtons; ++item) {
    // A negative row offset marks the title, which is centred anew when drawn. Hidden items are
    // laid out as well, since they may fit again.
    if (!OwnedBy(item, slot) || ButtonTable(item, kRowOffset) < 0) continue;
    ButtonTable(item, kRow) =
        top + static_cast<int>(
                  std::floor(static_cast<float>(ButtonTable(item, kRowOffset)) * vertical + 0.5f));
    ButtonTable(item, kColumn) =
        left + static_cast<int>(std::floor(
                   static_cast<float>(ButtonTable(item, kColumnOffset)) * horizontal + 0.5f));
  }
}

// Draws the items that fit the rebuilt window and hides the others.
void ShowFittingItems() {
  const int slot = CurrentSlot;
  const int top = CurrentField(kTop), left = CurrentField(kLeft), bottom = CurrentField(kBottom),
            right = CurrentField(kRight);
  const int textTop = CurrentField(kTextTop), textLeft = CurrentField(kTextLeft);
  const int textBottom = CurrentField(kTextBottom), textRight = CurrentField(kTextRight);
  // The sign of the owner records the outcome for each item: positive when drawn, negative when
  // hidden.
  for (int item = 1; item <= MaxButtons; ++item) {
    if (!OwnedBy(item, slot)) continue;
    const int kind = ButtonTable(item, kItemKind);
    if (kind == kStaticText && ButtonTable(item, kRowOffset) < 0) {
      RedrawWindowTitle(item);
      continue;
    }
    const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
    // A blank face has a negative width but still takes up its cells.
    const int width = std::abs(ButtonTable(item, kWidth));
    // s: the shadow row and column a raised button or check box takes.
    const int s = kind == kCheckBox ? 1 : ButtonTable(item, kStyle);
    // A check box of style 0 also takes the cell to the left of its column. For a raised button at
    // column 17, 4 wide, first is 17 and last is 21, the shadow's column.
    const int first = kind == kCheckBox && ButtonTable(item, kStyle) == 0 ? column - 1 : column;
    const int last = first + width + s - 1;
    const bool outsideFrame = row < top || row + s > bottom || first < left || last > right;
    // Two areas overlap when each begins no later than the other ends, in rows and in columns. The
    // text area belongs to the list's lines, so an item touching it is hidden.
    const bool overText =
        row + s >= textTop && row <= textBottom && first <= textRight && last >= textLeft;
    if (outsideFrame || overText) {
      // ShowButton and DrawButton both pass over a negative owner, while OwnedBy still finds the
      // item. A later, larger size can therefore bring it back.
      ButtonTable(item, kOwner) = -slot;
      continue;
    }
    ButtonTable(item, kOwner) = slot;
    if (kind == kTextField || kind == kStaticText) {
      RedrawTextField(item);
    } else {
      ShowButton(item);
    }
  }
}

// Follows the right button with an outline of the frame whose given corner is dragged; the
// target cell, or false when the mouse ended where it was pressed.
bool DragCorner(int corner, int row, int column, int& targetRow, int& targetColumn) {
  const int slot = CurrentSlot;
  int top = CurrentField(kTop), left = CurrentField(kLeft), bottom = CurrentField(kBottom),
      right = CurrentField(kRight);
  HideMouseCursor();
  // The first outline lies on the frame itself, and the loop then keeps exactly one outline on the
  // screen until the button is let go.
  DrawOutline(top, left, bottom, right);

  // The frame stays at least 3 cells high and wide, and the frame and shadow on the screen.
  const int lastCol = ScreenCols - ShadowColumns(slot), lastRow = ScreenRows - ShadowRows(slot);
  const bool rightEdge = corner == kTopRight || corner == kBottomRight;
  const bool topEdge = corner == kTopRight || corner == kTopLeft;
  // Only the two edges that meet in the corner can move, so the limits depend on the opposite
  // ones. Dragging the bottom right corner of a window whose left is 2 allows columns from 4 up,
  // which leaves columns 2 to 4.
  const int colLow = rightEdge ? left + 2 : 1, colHigh = rightEdge ? lastCol : right - 2;
  const int rowLow = topEdge ? 1 : top + 2, rowHigh = topEdge ? bottom - 2 : lastRow;
  // Cells count from 1 but mouse positions from 0, hence the - 1. With 8 mouse units to a column,
  // column 4 begins at 24.
  platform::SetMouseColRange((colLow - 1) * MouseColScale, (colHigh - 1) * MouseColScale);
  platform::SetMouseRowRange((rowLow - 1) * MouseRowScale, (rowHigh - 1) * MouseRowScale);

  // No mouse position is -1, so the first pass with the button down goes on to redraw the outline
  // at the mouse.
  int lastX = -1, lastY = -1;
  int cellRow = row, cellColumn = column;
  for (;;) {
    int buttons = 0, x = 0, y = 0;
    platform::MouseStatus(buttons, x, y);
    if ((buttons & kRightButton) == 0) break;
    if (x == lastX && y == lastY) continue;
    lastX = x;
    lastY = y;
    // Erasing has to come before the edges change, because the saved cells can only be put back
    // with the coordinates they were saved under.
    EraseOutline(top, left, bottom, right);
    cellRow = MouseRow(y);
    cellColumn = MouseColumn(x);
    (topEdge ? top : bottom) = cellRow;
    (rightEdge ? right : left) = cellColumn;
    DrawOutline(top, left, bottom, right);
  }
  EraseOutline(top, left, bottom, right);
  FullMouseRange();
  ShowMouseCursor();
  targetRow = cellRow;
  targetColumn = cellColumn;
  // Cells are compared, not mouse units, so a small movement within the pressed cell counts as no
  // drag.
  return cellRow != row || cellColumn != column;
}

}  // namespace

// There is one save area for outlines, so an outline must be erased before the next is drawn; a
// second draw would overwrite the saved cells.
void DrawOutline(int top, int left, int bottom, int right) {
  ForOutlineCells(top, left, bottom, right, [](int index, int row, int column, uint16_t piece) {
    OutlineSave(index) = ReadScreenWord(row, column);
    WriteScreenWord(row, column, piece);
  });
}

// Needs the same four edges as the DrawOutline call before it, since each cell is found again by
// its index along the frame.
void EraseOutline(int top, int left, int bottom, int right) {
  ForOutlineCells(top, left, bottom, right, [](int index, int row, int column, uint16_t) {
    WriteScreenWord(row, column, OutlineSave(index));
  });
}

void DragMoveWindow(int pressX, int pressY, WindowRecord& window) {
  const int slot = CurrentSlot;
  HideMouseCursor();
  const int top = CurrentField(kTop), left = CurrentField(kLeft), bottom = CurrentField(kBottom),
            right = CurrentField(kRight);
  const int dr = bottom - top, dc = right - left;
  DrawOutline(top, left, bottom, right);
  int lastX = pressX, lastY = pressY;

  // The frame and its shadow stay on the screen.
  platform::SetMouseColRange(0, (ScreenCols - ShadowColumns(slot) - dc - 1) * MouseColScale);
  // The mouse gives the outline's top left cell, so its range ends where the far edge and shadow
  // still fit. With 25 rows, one shadow row and dr = 8, the last position is 15 counted from 0:
  // top row 16, bottom row 24, shadow on row 25.
  platform::SetMouseRowRange(0, (ScreenRows - ShadowRows(slot) - dr - 1) * MouseRowScale);

  int outlineTop = top, outlineLeft = left;
  for (;;) {
    int buttons = 0, x = 0, y = 0;
    platform::MouseStatus(buttons, x, y);
    if ((buttons & kLeftButton) == 0) break;
    if (x == lastX && y == lastY) continue;
    lastX = x;
    lastY = y;
    EraseOutline(outlineTop, outlineLeft, outlineTop + dr, outlineLeft + dc);
    // The top left corner jumps to the mouse cell; the distance from the corner to the point of
    // the press is not kept.
    outlineTop = MouseRow(y);
    outlineLeft = MouseColumn(x);
    DrawOutline(outlineTop, outlineLeft, outlineTop + dr, outlineLeft + dc);
  }
  // The outline has to be off the screen before MoveWindowBy copies the window's cells from it.
  EraseOutline(outlineTop, outlineLeft, outlineTop + dr, outlineLeft + dc);
  FullMouseRange();

  // A press without any movement leaves the window where it is.
  if (lastX != pressX || lastY != pressY) {
    MoveWindowBy(MouseRow(lastY) - top, MouseColumn(lastX) - left, window);
  }
  ShowMouseCursor();
}

void DragResizeWindow(int slot, int corner, int row, int column, int onCorner, int bothButtons) {
  const int current = CurrentSlot;
  const int top = CurrentField(kTop), left = CurrentField(kLeft), bottom = CurrentField(kBottom),
            right = CurrentField(kRight);
  HideMouseCursor();
  // Whether there is a close box is read from the screen, so this has to happen before the window
  // is closed. The mouse cursor is hidden so that it cannot cover that cell.
  const int closeBox = platform::Console::ReadCell(top, left) == CloseBoxChar ? 1 : 0;
  ShowMouseCursor();
  // The pause gives the second button time to come down, so that a two-button press is not taken
  // for a corner drag.
  platform::DelayTicks(kSecondPressTicks);
  int buttons = 1, presses = 0, x = 0, y = 0;
  // The variable buttons goes in as the number of the button asked about and comes back as the
  // state of the buttons, which the tests below read as a mask.
  platform::GetButtonPress(buttons, presses, x, y);

  int targetCorner = corner, targetRow = row, targetColumn = column;
  if (presses == 0 && (buttons & (kLeftButton | kRightButton)) == (kLeftButton | kRightButton) &&
      slot == current && bothButtons != 0) {
    targetCorner = kBottomRight;
    // Two buttons switch between smallest and created size. To shrink, the target is the top left
    // cell and MovedEdge stops at the least size: with rows 3 to 11 the room is 6, so the bottom
    // goes from 11 to 5.
    if ((CurrentField(kFlags) & kShrunk) == 0) {
      targetRow = top;
      targetColumn = left;
      CurrentField(kFlags) |= kShrunk;
    } else {
      // Growing back aims at the created size but stops where the frame and its shadow still fit
      // the screen. From top 3, a created height of 9 gives bottom 11.
      targetRow =
          std::min(top + CurrentField(kCreatedHeight) - 1, ScreenRows - ShadowRows(current));
      targetColumn =
          std::min(left + CurrentField(kCreatedWidth) - 1, ScreenCols - ShadowColumns(current));
      CurrentField(kFlags) &= ~kShrunk;
    }
  } else if (presses == 0 && (buttons & kRightButton) != 0 && onCorner != 0) {
    if (!DragCorner(corner, row, column, targetRow, targetColumn)) return;
    // A size set by hand ends the shrunk state, so the next two-button press shrinks the window
    // again.
    CurrentField(kFlags) &= ~kShrunk;
  } else {
    return;
  }

  // The new frame; a list keeps at least one text row and column, any other window 3 x 3 cells.
  const bool list = CurrentField(kFirstLine) > 0;
  const int textTop = CurrentField(kTextTop), textLeft = CurrentField(kTextLeft);
  const int textBottom = CurrentField(kTextBottom), textRight = CurrentField(kTextRight);
  // Room is what the window can lose: a list with text rows 4 to 10 can lose 6 and keeps one, and
  // any other window of rows 3 to 11 can lose 6 and keeps three.
  const int roomRows = list ? textBottom - textTop : bottom - top - 2;
  const int roomCols = list ? textRight - textLeft : right - left - 2;
  int newTop = top, newLeft = left, newBottom = bottom, newRight = right;
  if (targetCorner == kTopRight || targetCorner == kTopLeft) {
    newTop = MovedEdge(top, targetRow, roomRows, true);
  } else {
    newBottom = MovedEdge(bottom, targetRow, roomRows, false);
  }
  if (targetCorner == kBottomLeft || targetCorner == kTopLeft) {
    newLeft = MovedEdge(left, targetColumn, roomCols, true);
  } else {
    newRight = MovedEdge(right, targetColumn, roomCols, false);
  }
  // The text area keeps its distance from all four frame edges, and is passed on as offsets from
  // the new top left. With rows 3 to 12, text rows 4 to 11 and a new bottom of 8, the bottom
  // offset is 8 - 1 - 3 = 4, so the text ends on row 7.
  const int topMargin = textTop - top, leftMargin = textLeft - left;
  const int bottomOffset = newBottom - (bottom - textBottom) - newTop;
  const int rightOffset = newRight - (right - textRight) - newLeft;

  // This only sets the items' new places; ShowFittingItems draws them once the frame is there.
  LayOutItems(newTop, newLeft, newBottom, newRight);

  // As in MoveWindowBy, left is negative during the close, and the same slot, fields and items are
  // used afterwards. The rebuild below gets the new left negated too.
  CurrentField(kLeft) = -CurrentField(kLeft);
  CloseWindow();
  CurrentField(kLeft) = -CurrentField(kLeft);
  int negatedLeft = -newLeft;
  int rebuilt = 0;
  // A list needs OpenScrollWindow because only that call takes the text offsets. In both calls the
  // colours go in as 0, while the close box is passed on as it was found.
  if (list) {
    const std::vector<std::string> unused(2);
    rebuilt = OpenScrollWindow(newTop, negatedLeft, newBottom, newRight, 0, 0, 0, 0, unused,
                               topMargin, leftMargin, bottomOffset, rightOffset, closeBox, 0);
  } else {
    int background = 0, foreground = 0, frameStyle = 0, closeBoxColour = 0, kind = 0;
    rebuilt = Blankwin(newTop, negatedLeft, newBottom, newRight, background, foreground, frameStyle,
                       closeBoxColour, closeBox, kind);
  }
  // A frame that could not be drawn leaves the window off the screen: its items stay undrawn
  // rather than land on what lies beneath.
  if (rebuilt < 0) return;

  ShowFittingItems();
  // The items have just been drawn in their resting look, so the focused one has to get its
  // exchanged colours again. A hidden item, a blank face and a text field are left out.
  const int focused = CurrentField(kFocusItem);
  if (focused >= 1 && focused <= MaxButtons && ButtonTable(focused, kOwner) > 0 &&
      ButtonTable(focused, kWidth) > 0 && ButtonTable(focused, kItemKind) != kTextField) {
    DrawButton(focused, 0);
  }
}

}  // namespace kit
