// The event loop acts on the current window as it is now: clicks and keys after the window was
// moved or resized, after a window switch, or after keys scrolled its list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using CurrentWindowTest = MouseKitTest;

// The list: 100 lines, frame rows 2..13 and columns 10..40 (text rows 3..12, columns 12..38,
// the bar in column 40), moved by its top-left cell to rows 8..19, columns 20..50.
TEST_F(CurrentWindowTest, AMovedListIsClickedAtItsNewPlace) {
  struct Case {
    const char* name;
    int row, column;  // the cell clicked after the move
    bool twice;
    int dragTo;  // a row the press is dragged to before the release, 0 for a click
    int event;
    int first, line, lineRow;  // fields 9, 15 and 14 afterwards
  };
  const std::vector<Case> cases = {
      {"the down arrow", 19, 50, false, 0, kScriptEnd, 1, 2, 10},
      {"the track's last cell", 18, 50, false, 0, kScriptEnd, 10, 10, 9},
      {"the thumb dragged", 9, 50, false, 13, kScriptEnd, 36, 36, 9},
      {"a text line", 11, 30, false, 0, kScriptEnd, 1, 3, 11},
      {"a text line twice", 12, 22, true, 0, kit::EventListChoice, 1, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List(2, 10, 13, 40, 100);
    const double released = Drag(host.now + 0.05, 0, 2, 10, 8, 20);
    if (c.dragTo != 0) {
      Drag(released + 0.1, 0, c.row, c.column, c.dragTo, c.column);
    } else {
      ClickAt(released + 0.1, c.row, c.column);
    }
    if (c.twice) ClickAt(released + 0.15, c.row, c.column);
    EXPECT_EQ(Run(1.5), c.event);
    EXPECT_EQ(Field(kit::kTop), 8);
    EXPECT_EQ(Field(kit::kLeft), 20);
    EXPECT_EQ(Field(kit::kTextTop), 9);
    EXPECT_EQ(Field(kit::kTextLeft), 22);
    EXPECT_EQ(Field(kit::kFirstLine), c.first);
    EXPECT_EQ(Field(kit::kCurrentLine), c.line);
    EXPECT_EQ(Field(kit::kCurrentRow), c.lineRow);
    // The current line is highlighted where it now is: blue on yellow.
    EXPECT_EQ(Attr(c.lineRow, 22), 0xE1);
    kit::CloseWindow();
  }
}

// The line under a click is counted from the first line shown now, also when keys scrolled the
// list earlier in the same wait.
TEST_F(CurrentWindowTest, AClickAfterKeysScrolledTheListPicksTheLineShown) {
  struct Case {
    const char* name;
    uint8_t scan;  // the key pressed before the click
    int line;      // the line clicked on the third text row
  };
  const std::vector<Case> cases = {
      {"after Page Down", 81, 12},
      {"after End", 79, 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List(2, 10, 13, 40, 100);
    const double t = host.now + 0.05;
    KeyAt(t, host::ExtendedKey(c.scan));
    ClickAt(t + 0.1, 5, 20);
    EXPECT_EQ(Run(1.0), kScriptEnd);
    EXPECT_EQ(Field(kit::kCurrentLine), c.line);
    EXPECT_EQ(Field(kit::kCurrentRow), 5);
    EXPECT_EQ(Text(5, 12, 5, 18), "Line " + std::to_string(c.line) + "\n");
    EXPECT_EQ(Attr(5, 12), 0xE1);
    kit::CloseWindow();
  }
}

// A window moved over another one is stacked like any other: raising the one beneath shows it
// whole again, and closing both, in either order, gives back the screen they were opened on.
TEST_F(CurrentWindowTest, AWindowMovedOverAnotherStacksAndClosesCleanly) {
  for (const bool lowerFirst : {false, true}) {
    SCOPED_TRACE(lowerFirst ? "the lower window closed first" : "the raised window closed first");
    Pattern();
    const std::vector<uint16_t> desktop = ScreenCells();
    Window(3, 5, 10, 30);
    const int lower = kit::CurrentSlot;
    std::vector<uint16_t> lowerLook;
    for (int row = 3; row <= 10; ++row) {
      for (int column = 5; column <= 30; ++column) lowerLook.push_back(Cell(row, column));
    }
    Window(12, 40, 20, 70);
    const int moved = kit::CurrentSlot;
    const double t = host.now + 0.05;
    const double released = Drag(t, 0, 12, 40, 6, 20);
    ClickAt(released + 0.1, 4, 6);  // on the lower window, beside the moved one
    EXPECT_EQ(Run(1.5), kScriptEnd);
    ASSERT_EQ(kit::CurrentSlot, lower);
    EXPECT_EQ(kit::WindowTable(moved, kit::kTop), 6);
    EXPECT_EQ(kit::WindowTable(moved, kit::kLeft), 20);
    std::vector<uint16_t> lowerNow;
    for (int row = 3; row <= 10; ++row) {
      for (int column = 5; column <= 30; ++column) lowerNow.push_back(Cell(row, column));
    }
    EXPECT_EQ(lowerNow, lowerLook);
    if (lowerFirst) {
      kit::CloseWindow();
      EXPECT_EQ(kit::CurrentSlot, moved);
      EXPECT_EQ(Char(6, 20), kit::CloseBoxChar);
      kit::CloseWindow();
    } else {
      kit::NewFocusWindow(moved);
      kit::CloseWindow();
      kit::CloseWindow();
    }
    EXPECT_EQ(ScreenCells(), desktop);
  }
}

// The right button over a window beneath a current window of kind 1 raises it first, and the
// corner drag or the two-button rule then works on it.
TEST_F(CurrentWindowTest, TheRightButtonRaisesTheWindowItResizes) {
  struct Case {
    const char* name;
    bool both;
    int bottom, right;  // the lower window's frame afterwards
  };
  const std::vector<Case> cases = {
      {"its bottom-right corner dragged", false, 14, 35},
      {"both buttons over it", true, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window(3, 5, 10, 30);
    const int lower = kit::CurrentSlot;
    Window(12, 40, 20, 70);
    const double t = host.now + 0.05;
    if (c.both) {
      MoveAt(t, 7, 15);
      PressAt(t + 0.01, 1);
      PressAt(t + 0.02, 0);
      ReleaseAt(t + 0.35, 0);
      ReleaseAt(t + 0.35, 1);
    } else {
      Drag(t, 1, 10, 30, 14, 35);
    }
    EXPECT_EQ(Run(1.2), kScriptEnd);
    EXPECT_EQ(kit::CurrentSlot, lower);
    EXPECT_EQ(Field(kit::kTop), 3);
    EXPECT_EQ(Field(kit::kLeft), 5);
    EXPECT_EQ(Field(kit::kBottom), c.bottom);
    EXPECT_EQ(Field(kit::kRight), c.right);
    kit::CloseWindow();
    kit::CloseWindow();
  }
}

// After Ctrl+Page Up the vertical arrows act on the window switched to: they move the current
// line of a list, and the focus in a window without one.
TEST_F(CurrentWindowTest, ArrowsAfterAWindowSwitchActOnTheNewWindow) {
  for (const bool listBelow : {true, false}) {
    SCOPED_TRACE(listBelow ? "switched to the list" : "switched to the buttons");
    int list = 0, buttons = 0, first = 0;
    const auto openButtons = [&] {
      Window(3, 5, 12, 30);
      buttons = kit::CurrentSlot;
      first = kit::CreateButton(3, 5, 8, "One", 15, 3, 1);
      kit::CreateButton(6, 5, 8, "Two", 15, 3, 1);
    };
    const auto openList = [&] {
      List(2, 40, 13, 70, 100);
      list = kit::CurrentSlot;
    };
    if (listBelow) {
      openList();
      openButtons();
    } else {
      openButtons();
      openList();
    }
    const int focusBefore = kit::WindowTable(buttons, kit::kFocusItem);
    const double t = host.now + 0.05;
    KeyAt(t, host::ExtendedKey(132));       // Ctrl+Page Up
    KeyAt(t + 0.1, host::ExtendedKey(80));  // Down
    EXPECT_EQ(Run(0.5), kScriptEnd);
    if (listBelow) {
      EXPECT_EQ(kit::CurrentSlot, list);
      EXPECT_EQ(Field(kit::kCurrentLine), 2);
      EXPECT_EQ(kit::WindowTable(buttons, kit::kFocusItem), focusBefore);
    } else {
      EXPECT_EQ(kit::CurrentSlot, buttons);
      EXPECT_EQ(Field(kit::kFocusItem), first);
      EXPECT_EQ(kit::WindowTable(list, kit::kCurrentLine), 1);
    }
    kit::CloseWindow();
    kit::CloseWindow();
  }
}

// Page Down moves by one less than the rows shown, counted on the size after a resize.
TEST_F(CurrentWindowTest, PageKeysAfterAResizeUseTheNewTextArea) {
  struct Case {
    const char* name;
    int toRow;  // where the bottom-right corner is dragged
    int first;  // first line after Page Down
  };
  const std::vector<Case> cases = {
      {"enlarged to 15 rows", 18, 15},
      {"shrunk to 5 rows", 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List(2, 10, 13, 40, 100);
    const double released = Drag(host.now + 0.05, 1, 13, 40, c.toRow, 40);
    KeyAt(released + 0.1, host::ExtendedKey(81));  // Page Down
    EXPECT_EQ(Run(1.0), kScriptEnd);
    EXPECT_EQ(Field(kit::kBottom), c.toRow);
    EXPECT_EQ(Field(kit::kFirstLine), c.first);
    kit::CloseWindow();
  }
}

}  // namespace
}  // namespace kittest
