// Moving windows by their top-left cell and resizing them by a corner or with both buttons: the
// outline, the screen left behind, the saved background, and the items laid out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using Cells = std::vector<uint16_t>;

uint16_t& At(Cells& cells, int row, int column) {
  return cells[static_cast<size_t>((row - 1) * 80 + column - 1)];
}
uint16_t At(const Cells& cells, int row, int column) {
  return cells[static_cast<size_t>((row - 1) * 80 + column - 1)];
}

struct Rect {
  int top, left, bottom, right;
};

// `background` with the window cells of `window` (taken from `from` at from.top, from.left)
// laid over it at `to`, and its shadow.
Cells Composed(const Cells& background, const Cells& window, Rect from, Rect to, bool shadow) {
  Cells out = background;
  for (int r = 0; r <= from.bottom - from.top; ++r) {
    for (int c = 0; c <= from.right - from.left; ++c) {
      At(out, to.top + r, to.left + c) = At(window, from.top + r, from.left + c);
    }
  }
  if (shadow) {
    for (int c = to.left + 2; c <= to.right + 2; ++c) At(out, to.bottom + 1, c) &= 0x0FFF;
    for (int r = to.top + 1; r <= to.bottom + 1; ++r) {
      At(out, r, to.right + 1) &= 0x0FFF;
      At(out, r, to.right + 2) &= 0x0FFF;
    }
  }
  return out;
}

// `screen` with the white double outline of r drawn over it.
Cells Outlined(const Cells& screen, Rect r) {
  Cells out = screen;
  for (int c = r.left; c <= r.right; ++c) {
    At(out, r.top, c) = 0x0FCD;
    At(out, r.bottom, c) = 0x0FCD;
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    At(out, row, r.left) = 0x0FBA;
    At(out, row, r.right) = 0x0FBA;
  }
  At(out, r.top, r.left) = 0x0FC9;
  At(out, r.top, r.right) = 0x0FBB;
  At(out, r.bottom, r.left) = 0x0FC8;
  At(out, r.bottom, r.right) = 0x0FBC;
  return out;
}

// The cells that differ between two screens, for failure messages.
std::string Differences(const Cells& want, const Cells& got) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (At(want, row, column) != At(got, row, column) && ++shown <= 20) {
        out += "(" + std::to_string(row) + ", " + std::to_string(column) + ") ";
      }
    }
  }
  return out;
}

class DragTest : public MouseKitTest {
 protected:
  // Both buttons pressed over a cell and held a little longer than the 4-tick wait.
  double BothButtons(double t, int row, int column) {
    MoveAt(t, row, column);
    PressAt(t + 0.01, 1);
    PressAt(t + 0.02, 0);
    ReleaseAt(t + 0.35, 0);
    ReleaseAt(t + 0.35, 1);
    return t + 0.35;
  }
  Rect Frame() {
    return {Field(kit::kTop), Field(kit::kLeft), Field(kit::kBottom), Field(kit::kRight)};
  }
  void ExpectFrame(Rect r) {
    EXPECT_EQ(Field(kit::kTop), r.top);
    EXPECT_EQ(Field(kit::kLeft), r.left);
    EXPECT_EQ(Field(kit::kBottom), r.bottom);
    EXPECT_EQ(Field(kit::kRight), r.right);
  }
};

TEST_F(DragTest, AMovedWindowLeavesTheOldPlaceRestoredAndSavesItsNewBackground) {
  Pattern();
  const Cells desktop = ScreenCells();
  Window(5, 10, 12, 40, 1);
  const int button = kit::CreateButton(3, 5, 8, "OK", 15, 3, 1);
  const int slot = kit::CurrentSlot;
  const Cells opened = ScreenCells();

  Cells duringDrag;
  const double t = host.now + 0.05;
  const double released = Drag(t, 0, 5, 10, 9, 20);
  host.At(t + 0.5, [&](pc::Pc&) { duringDrag = ScreenCells(); });
  // A double click on the close box at the new place: the loop works on the moved window.
  ClickAt(released + 0.1, 9, 20);
  ClickAt(released + 0.18, 9, 20);
  EXPECT_EQ(Run(1.5), kit::EventCancel);

  const Rect from{5, 10, 12, 40}, to{9, 20, 16, 50};
  const Cells outline = Outlined(opened, to);
  EXPECT_EQ(duringDrag, outline) << Differences(outline, duringDrag);
  const Cells moved = Composed(desktop, opened, from, to, true);
  EXPECT_EQ(ScreenCells(), moved) << Differences(moved, ScreenCells());
  ExpectFrame(to);
  EXPECT_EQ(kit::ButtonTable(button, kit::kRow), 12);
  EXPECT_EQ(kit::ButtonTable(button, kit::kColumn), 25);
  EXPECT_EQ(kit::CellOwner(20, 9, slot), slot);
  EXPECT_EQ(kit::CellOwner(50, 16, slot), slot);
  EXPECT_EQ(kit::CellOwner(10, 5, slot), -1);
  EXPECT_EQ(kit::CellOwner(19, 12, slot), -1);

  kit::CloseWindow();
  EXPECT_EQ(ScreenCells(), desktop) << Differences(desktop, ScreenCells());
}

TEST_F(DragTest, AMoveKeepsTheFrameAndShadowOnTheScreenAndNeedsAMovableWindow) {
  struct Case {
    const char* name;
    int kind;
    bool movable;
    int toRow, toColumn;  // where the mouse is taken
    int top, left;        // where the window ends
  };
  // The window: 8 rows by 31 columns at (5, 10).
  const std::vector<Case> cases = {
      {"to the bottom-right corner with a shadow", 1, true, 25, 80, 17, 48},
      {"to the bottom-right corner without a shadow", -1, true, 25, 80, 18, 50},
      {"to the top-left corner", 1, true, 1, 1, 1, 1},
      {"a window that is not movable", 1, false, 9, 20, 5, 10},
      {"released where it was pressed", 1, true, 5, 10, 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern();
    const Cells desktop = ScreenCells();
    Window(5, 10, 12, 40, c.kind, true, c.movable);
    const Cells opened = ScreenCells();
    Drag(host.now + 0.05, 0, 5, 10, c.toRow, c.toColumn);
    EXPECT_EQ(Run(1.2), kScriptEnd);
    const Rect to{c.top, c.left, c.top + 7, c.left + 30};
    ExpectFrame(to);
    const Cells moved = Composed(desktop, opened, {5, 10, 12, 40}, to, c.kind > 0);
    EXPECT_EQ(ScreenCells(), moved) << Differences(moved, ScreenCells());
    kit::CloseWindow();
    EXPECT_EQ(ScreenCells(), desktop) << Differences(desktop, ScreenCells());
  }
}

TEST_F(DragTest, EachCornerResizesItsTwoEdgesOfAMovableResizableWindow) {
  struct Case {
    const char* name;
    bool movable, resizable;
    int fromRow, fromColumn, toRow, toColumn;
    Rect frame;
  };
  // The window: rows 5..12, columns 20..50.
  const std::vector<Case> cases = {
      {"top right outwards", true, true, 5, 50, 3, 60, {3, 20, 12, 60}},
      {"bottom left outwards", true, true, 12, 20, 15, 10, {5, 10, 15, 50}},
      {"top left outwards", true, true, 5, 20, 2, 15, {2, 15, 12, 50}},
      {"top left across the window stops at 3 x 3", true, true, 5, 20, 20, 70, {10, 48, 12, 50}},
      {"bottom right of a window that is not resizable",
       true,
       false,
       12,
       50,
       18,
       70,
       {5, 20, 12, 50}},
      {"bottom right of a window that is not movable",
       false,
       true,
       12,
       50,
       18,
       70,
       {5, 20, 12, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern();
    const Cells desktop = ScreenCells();
    Window(5, 20, 12, 50, 1, true, c.movable, c.resizable);
    Drag(host.now + 0.05, 1, c.fromRow, c.fromColumn, c.toRow, c.toColumn);
    EXPECT_EQ(Run(1.2), kScriptEnd);
    ExpectFrame(c.frame);
    EXPECT_EQ(Char(c.frame.top, c.frame.left), kit::CloseBoxChar);
    EXPECT_EQ(Char(c.frame.bottom, c.frame.right), 217);  // the single frame's corner
    kit::CloseWindow();
    EXPECT_EQ(ScreenCells(), desktop) << Differences(desktop, ScreenCells());
  }
}

TEST_F(DragTest, AResizedListKeepsAtLeastOneTextRowAndGrowsItsTextArea) {
  struct Case {
    const char* name;
    int toRow, toColumn;  // where the bottom-right corner is dragged
    Rect frame, text;
  };
  // 10 rows by 20 columns at (3, 10); text rows 5..9 (two rows below the top, three above the
  // bottom), columns 12..27.
  const std::vector<Case> cases = {
      {"dragged up as far as the mouse goes", 5, 29, {3, 10, 8, 29}, {5, 12, 5, 27}},
      {"dragged up a little", 11, 29, {3, 10, 11, 29}, {5, 12, 8, 27}},
      {"dragged down", 17, 29, {3, 10, 17, 29}, {5, 12, 14, 27}},
      {"dragged left as far as the mouse goes", 12, 12, {3, 10, 12, 14}, {5, 12, 9, 12}},
      {"dragged right and down", 20, 60, {3, 10, 20, 60}, {5, 12, 17, 58}},
  };
  std::vector<std::string> lines(1);
  for (int i = 1; i <= 30; ++i) lines.push_back("Line " + std::to_string(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern();
    const Cells desktop = ScreenCells();
    kit::OpenScrollWindow(3, 10, 12, 29, 1, 15, 1, 14, lines, 2, 2, 6, 17, 1, 1);
    Cells duringDrag;
    const double t = host.now + 0.05;
    Drag(t, 1, 12, 29, c.toRow, c.toColumn);
    host.At(t + 0.5, [&](pc::Pc&) { duringDrag = ScreenCells(); });
    EXPECT_EQ(Run(1.2), kScriptEnd);

    // The outline follows the mouse; the window is rebuilt only within its limits.
    EXPECT_EQ(At(duringDrag, c.toRow, c.toColumn), 0x0FBC);
    EXPECT_EQ(At(duringDrag, 3, 10), 0x0FC9);
    ExpectFrame(c.frame);
    EXPECT_EQ(Field(kit::kTextTop), c.text.top);
    EXPECT_EQ(Field(kit::kTextLeft), c.text.left);
    EXPECT_EQ(Field(kit::kTextBottom), c.text.bottom);
    EXPECT_EQ(Field(kit::kTextRight), c.text.right);
    const int width = c.text.right - c.text.left + 1;
    for (int row = c.text.top; row <= c.text.bottom; ++row) {
      const std::string line = ("Line " + std::to_string(row - c.text.top + 1)).substr(0, width);
      EXPECT_EQ(Text(row, c.text.left, row, c.text.left + static_cast<int>(line.size()) - 1),
                line + "\n");
    }
    EXPECT_EQ(Char(c.frame.top, c.frame.right), kit::ScrollUpChar);
    EXPECT_EQ(Char(c.frame.bottom, c.frame.right), kit::ScrollDownChar);
    EXPECT_EQ(Char(c.frame.top, c.frame.left), kit::CloseBoxChar);
    kit::CloseWindow();
    EXPECT_EQ(ScreenCells(), desktop) << Differences(desktop, ScreenCells());
  }
}

TEST_F(DragTest, ItemsAreLaidOutInProportionAndHiddenWhereTheyDoNotFit) {
  // 8 rows at (3, 10); the button at row offset 4, column offset 5, with its shadow.
  Window(3, 10, 10, 40, 1);
  const int button = kit::CreateButton(4, 5, 8, "OK", 15, 3, 1);
  const int slot = kit::CurrentSlot;
  Field(kit::kFocusItem) = button;
  kit::DrawButton(button, 0);
  const int focusLook = Attr(7, 16);

  struct Step {
    const char* name;
    int fromRow, toRow;  // the bottom-right corner, column 40 throughout
    int buttonRow;       // 0: hidden
  };
  const std::vector<Step> steps = {
      {"stretched to 16 rows", 10, 18, 3 + 8},
      {"shrunk to 4 rows", 18, 6, 3 + 2},
      {"shrunk to 3 rows the button no longer fits", 6, 5, 0},
      {"back to 8 rows it is shown again", 5, 10, 3 + 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Drag(host.now + 0.05, 1, s.fromRow, 40, s.toRow, 40);
    EXPECT_EQ(Run(1.2), kScriptEnd);
    EXPECT_EQ(Field(kit::kBottom), s.toRow);
    EXPECT_EQ(kit::ButtonTable(button, kit::kColumn), 15);
    if (s.buttonRow == 0) {
      EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), -slot);
      EXPECT_EQ(Text(4, 15, 4, 23), "         \n");
    } else {
      EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), slot);
      EXPECT_EQ(kit::ButtonTable(button, kit::kRow), s.buttonRow);
      EXPECT_EQ(Text(s.buttonRow, 15, s.buttonRow, 23), "   OK   ▄\n");
      EXPECT_EQ(Text(s.buttonRow + 1, 16, s.buttonRow + 1, 23), "▀▀▀▀▀▀▀▀\n");
      EXPECT_EQ(Attr(s.buttonRow, 16), focusLook);  // it keeps the focus look
    }
  }
}

TEST_F(DragTest, AnItemOverTheGrownTextAreaIsHiddenUntilThereIsRoomAgain) {
  // 10 rows at (3, 10): text rows 4..8 (four rows above the bottom frame row), a flat button at
  // row offset 7 below them.
  std::vector<std::string> lines(1);
  for (int i = 1; i <= 30; ++i) lines.push_back("Line " + std::to_string(i));
  kit::OpenScrollWindow(3, 10, 12, 40, 1, 15, 1, 14, lines, 1, 2, 5, 28, 1, 1);
  const int button = kit::CreateButton(7, 5, 8, "OK", 15, 3, 0);
  const int slot = kit::CurrentSlot;

  Drag(host.now + 0.05, 1, 12, 40, 22, 40);  // 20 rows: text rows 4..18, the button at 17
  EXPECT_EQ(Run(1.2), kScriptEnd);
  EXPECT_EQ(Field(kit::kTextBottom), 18);
  EXPECT_EQ(kit::ButtonTable(button, kit::kRow), 3 + 14);
  EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), -slot);
  EXPECT_EQ(Text(17, 12, 17, 18), "Line 14\n");

  Drag(host.now + 0.05, 1, 22, 40, 12, 40);
  EXPECT_EQ(Run(1.2), kScriptEnd);
  EXPECT_EQ(kit::ButtonTable(button, kit::kRow), 10);
  EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), slot);
  EXPECT_EQ(Text(10, 15, 10, 22), "   OK   \n");
}

TEST_F(DragTest, BothButtonsShrinkAWindowToItsSmallestSizeAndBack) {
  Pattern();
  Window(3, 10, 10, 40, 1);
  kit::SetWindowTitle("Title", 15, 1);
  kit::WindowPrint(2, 3, 14, "Some text");
  const int button = kit::CreateButton(4, 5, 8, "OK", 15, 3, 1);
  const int slot = kit::CurrentSlot;
  const Cells opened = ScreenCells();

  BothButtons(host.now + 0.05, 6, 20);
  EXPECT_EQ(Run(1.0), kScriptEnd);
  ExpectFrame({3, 10, 5, 12});
  EXPECT_NE(Field(kit::kFlags) & 4, 0);
  EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), -slot);
  EXPECT_EQ(Text(3, 10, 5, 12), "▬├┐\n┬ │\n└─┘\n");

  BothButtons(host.now + 0.05, 4, 11);
  EXPECT_EQ(Run(1.0), kScriptEnd);
  ExpectFrame({3, 10, 10, 40});
  EXPECT_EQ(Field(kit::kFlags) & 4, 0);
  EXPECT_EQ(kit::ButtonTable(button, kit::kOwner), slot);
  EXPECT_EQ(kit::ButtonTable(button, kit::kRow), 7);
  EXPECT_EQ(ScreenCells(), opened) << Differences(opened, ScreenCells());
}

TEST_F(DragTest, ASizeGivenBackNearTheScreenEdgeStaysOnTheScreen) {
  Window(3, 10, 10, 40, 1);
  BothButtons(host.now + 0.05, 6, 20);
  EXPECT_EQ(Run(1.0), kScriptEnd);
  ExpectFrame({3, 10, 5, 12});
  Drag(host.now + 0.05, 0, 3, 10, 20, 70);
  EXPECT_EQ(Run(1.2), kScriptEnd);
  ExpectFrame({20, 70, 22, 72});

  BothButtons(host.now + 0.05, 21, 71);
  EXPECT_EQ(Run(1.0), kScriptEnd);
  ExpectFrame({20, 70, 24, 78});  // the shadow takes row 25 and columns 79..80
  EXPECT_EQ(Field(kit::kFlags) & 4, 0);
}

}  // namespace
}  // namespace kittest
