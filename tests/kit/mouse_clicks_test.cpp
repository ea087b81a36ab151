// Left and right clicks: which window a click reaches by kind, push buttons, check boxes with
// their radio rings, list lines and the close box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

constexpr int kNoEvent = kScriptEnd;

int SlotOf(int handle) {
  int slot = -1;
  kit::FindSlot(handle, slot);
  return slot;
}

void CloseAll() {
  while (kit::WindowCount > 0) kit::CloseWindow();
}

class ClicksTest : public MouseKitTest {};

TEST_F(ClicksTest, TheCurrentWindowsKindDecidesWhatAClickElsewhereDoes) {
  struct Case {
    const char* name;
    int currentKind, otherKind;
    bool otherResizable;
    int button;  // 0 left, 1 right
    bool onOther;
    int event;
    bool otherTakesFocus;
  };
  const std::vector<Case> cases = {
      {"left on the bare screen, kind 1", 1, 1, true, 0, false, kNoEvent, false},
      {"left on the bare screen, kind 2", 2, 1, true, 0, false, kNoEvent, false},
      {"left on the bare screen, kind 3 cancels", 3, 1, true, 0, false, kit::EventCancel, false},
      {"left on another window, kind 1 raises it", 1, 1, true, 0, true, kNoEvent, true},
      {"left on another window, kind 2 keeps the focus", 2, 1, true, 0, true, kNoEvent, false},
      {"left on another window, kind 3 cancels", 3, 1, true, 0, true, kit::EventCancel, false},
      {"left on another window, kind 4 current", 4, 1, true, 0, true, kNoEvent, false},
      {"left on a kind 4 window is ignored", 1, 4, true, 0, true, kNoEvent, false},
      {"right on the bare screen, kind 3", 3, 1, true, 1, false, kNoEvent, false},
      {"right on another window, kind 3 never cancels", 3, 1, true, 1, true, kNoEvent, false},
      {"right on another window, kind 1 raises it", 1, 1, true, 1, true, kNoEvent, true},
      {"right on a window that cannot be resized", 1, 1, false, 1, true, kNoEvent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int other = Window(3, 5, 10, 30, c.otherKind, true, true, c.otherResizable);
    const int current = Window(12, 40, 20, 70, c.currentKind);
    const double t = host.now + 0.05;
    const int row = c.onOther ? 6 : 23, column = c.onOther ? 15 : 2;
    MoveAt(t, row, column);
    PressAt(t + 0.01, c.button);
    ReleaseAt(t + 0.08, c.button);
    EXPECT_EQ(Run(0.5), c.event);
    EXPECT_EQ(kit::CurrentSlot, SlotOf(c.otherTakesFocus ? other : current));
    EXPECT_EQ(kit::StackOrder(kit::WindowCount), kit::CurrentSlot);
    CloseAll();
  }
}

TEST_F(ClicksTest, AClickOnAButtonOfAnotherWindowRaisesItAndPressesTheButton) {
  const int other = Window(3, 5, 10, 30, 1);
  const int button = kit::CreateButton(3, 4, 8, "GO", 15, 3, 1);  // row 6, columns 9..16
  Window(12, 40, 20, 70, 1);
  const double t = host.now + 0.05;
  MoveAt(t, 6, 11);
  PressAt(t + 0.01, 0);
  ReleaseAt(t + 0.1, 0);
  EXPECT_EQ(Run(0.5), kit::EventButton);
  EXPECT_EQ(kit::CurrentSlot, SlotOf(other));
  EXPECT_EQ(Field(kit::kFocusItem), button);
}

TEST_F(ClicksTest, APushButtonActsOnlyWhenReleasedOnItsFace) {
  struct Case {
    const char* name;
    int row, column;  // where the button is released
    int event;
  };
  // ONE: row 8, columns 15..22; held down its face lies on columns 16..23.
  const std::vector<Case> cases = {
      {"released where pressed", 8, 17, kit::EventButton},
      {"released on the pushed face's last column", 8, 23, kit::EventButton},
      {"released on the column the face left", 8, 15, kNoEvent},
      {"released on the shadow row", 9, 17, kNoEvent},
      {"released far away", 22, 3, kNoEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window(5, 10, 14, 50, 1, false);
    const int one = kit::CreateButton(3, 5, 8, "ONE", 15, 3, 1);
    const int two = kit::CreateButton(3, 20, 8, "TWO", 15, 3, 1);
    Field(kit::kFocusItem) = two;
    kit::DrawButton(two, 0);
    const std::vector<uint16_t> before = ScreenCells();

    const double t = host.now + 0.05;
    MoveAt(t, 8, 17);
    PressAt(t + 0.01, 0);
    MoveAt(t + 0.1, c.row, c.column);
    ReleaseAt(t + 0.15, 0);
    EXPECT_EQ(Run(0.5), c.event);
    if (c.event == kit::EventButton) {
      EXPECT_EQ(Field(kit::kFocusItem), one);
      // The focus look moved from TWO to ONE.
      EXPECT_EQ(Attr(8, 18), before[7 * 80 + 32] >> 8);
      EXPECT_EQ(Attr(8, 33), before[7 * 80 + 17] >> 8);
    } else {
      EXPECT_EQ(Field(kit::kFocusItem), two);
      EXPECT_EQ(ScreenCells(), before);
    }
    CloseAll();
  }
}

TEST_F(ClicksTest, CheckBoxesOfARadioRingLeaveAtMostOneChecked) {
  Window(5, 10, 14, 50, 1, false);
  // Three unchecked boxes on rows 7, 9 and 11, faces on columns 15..19, linked in a ring.
  std::vector<int> box;
  for (int i = 0; i < 3; ++i) {
    box.push_back(kit::CreateButton(2 + 2 * i, 5, 5, kit::UncheckedText, 0, 7, 1));
    kit::ButtonTable(box.back(), kit::kItemKind) = kit::kCheckBox;
  }
  for (int i = 0; i < 3; ++i) kit::ButtonTable(box[i], kit::kRingNext) = box[(i + 1) % 3];

  struct Step {
    const char* name;
    int box;           // 0-based
    bool releaseAway;  // released below the box instead of on it
    std::vector<bool> checked;
  };
  const std::vector<Step> steps = {
      {"checking the middle one", 1, false, {false, true, false}},
      {"checking the first unchecks the middle one", 0, false, {true, false, false}},
      {"clicking the checked one leaves none checked", 0, false, {false, false, false}},
      {"released away the toggle is undone", 2, true, {false, false, false}},
      {"checking the last one", 2, false, {false, false, true}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int row = 7 + 2 * s.box;
    const int focusBefore = Field(kit::kFocusItem);
    const double t = host.now + 0.05;
    MoveAt(t, row, 17);
    PressAt(t + 0.01, 0);
    if (s.releaseAway) MoveAt(t + 0.05, row + 1, 17);
    ReleaseAt(t + 0.1, 0);
    EXPECT_EQ(Run(0.4), kNoEvent);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const int b = box[i];
      const int r = 7 + 2 * i;
      EXPECT_EQ(kit::ButtonTable(b, kit::kStyle), s.checked[i] ? 0 : 1);
      EXPECT_EQ(kit::ButtonTable(b, kit::kColumn), s.checked[i] ? 16 : 15);
      EXPECT_EQ(kit::ButtonLabels(b), s.checked[i] ? kit::CheckedText : kit::UncheckedText);
      // A checked box sits one column right on its erased shadow; an unchecked one is raised.
      EXPECT_EQ(Text(r, 15, r + 1, 21), s.checked[i] ? "  [X]  \n       \n" : " [ ] ▄ \n ▀▀▀▀▀ \n");
    }
    EXPECT_EQ(Field(kit::kFocusItem), s.releaseAway ? focusBefore : box[s.box]);
  }
}

TEST_F(ClicksTest, AClickOnAListLineSelectsItAndADoubleClickChoosesIt) {
  struct Case {
    const char* name;
    int lines;
    bool pageDownFirst;  // Page Down typed in the same wait, before the click
    int row;             // the clicked row (text rows 4..13)
    double secondAfter;  // the second press this long after the first, 0 for none
    int secondRow;       // and on this row
    int event, currentLine;
  };
  const std::vector<Case> cases = {
      {"a single click", 30, false, 7, 0, 0, kNoEvent, 4},
      {"a double click", 30, false, 7, 0.08, 7, kit::EventListChoice, 4},
      {"a second press on another line", 30, false, 7, 0.08, 9, kNoEvent, 4},
      {"a second press too late", 30, false, 7, 0.5, 7, kNoEvent, 4},
      {"a double click after paging", 30, true, 5, 0.08, 5, kit::EventListChoice, 11},
      {"a click below the last line", 5, false, 11, 0.08, 11, kNoEvent, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List(3, 10, 14, 40, c.lines);
    double t = host.now + 0.05;
    if (c.pageDownFirst) {
      KeyAt(t, host::ExtendedKey(81));
      t += 0.05;
    }
    ClickAt(t, c.row, 15);
    if (c.secondAfter > 0) ClickAt(t + c.secondAfter, c.secondRow, 15);
    EXPECT_EQ(Run(1.0), c.event);
    EXPECT_EQ(Field(kit::kCurrentLine), c.currentLine);
    if (c.lines > 10) {
      EXPECT_EQ(Field(kit::kCurrentRow), c.row);
      const std::string shown = "Line " + std::to_string(c.currentLine);
      EXPECT_EQ(Text(c.row, 12, c.row, 11 + static_cast<int>(shown.size())), shown + "\n");
      EXPECT_EQ(Attr(c.row, 12), 0xE1);  // the current line: blue on yellow
      for (int row = 4; row <= 13; ++row) {
        if (row != c.row) {
          EXPECT_EQ(Attr(row, 12), 0x1E) << "row " << row;
        }
      }
    }
    CloseAll();
  }
}

TEST_F(ClicksTest, ADoubleClickOnTheCloseBoxCancels) {
  struct Case {
    const char* name;
    bool closeBox;
    double secondAfter;  // 0: a single click
    int event;
  };
  const std::vector<Case> cases = {
      {"double click on the close box", true, 0.08, kit::EventCancel},
      {"single click on the close box", true, 0, kNoEvent},
      {"double click on a plain corner", false, 0.08, kNoEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window(5, 10, 14, 50, 1, c.closeBox);
    const std::vector<uint16_t> before = ScreenCells();
    const double t = host.now + 0.05;
    ClickAt(t, 5, 10);
    if (c.secondAfter > 0) ClickAt(t + c.secondAfter, 5, 10);
    EXPECT_EQ(Run(0.8), c.event);
    EXPECT_EQ(Field(kit::kTop), 5);
    EXPECT_EQ(Field(kit::kLeft), 10);
    EXPECT_EQ(ScreenCells(), before);
    CloseAll();
  }
}

// The second press of a double click counts while the kit waits after the first: up to the next
// tick boundary and four ticks more. The first press comes half a tick after a boundary here,
// so the wait ends 4.5 ticks after it.
TEST_F(ClicksTest, ASecondPressCountsOnlyWithinTheFourTickWait) {
  struct Case {
    const char* name;
    bool onList;         // a list line, else the close box
    double secondAfter;  // ticks from the first press to the second
    int event;
  };
  const std::vector<Case> cases = {
      {"list line, 3 ticks", true, 3.0, kit::EventListChoice},
      {"list line, 4 ticks", true, 4.0, kit::EventListChoice},
      {"list line, 5 ticks", true, 5.0, kNoEvent},
      {"close box, 3 ticks", false, 3.0, kit::EventCancel},
      {"close box, 4 ticks", false, 4.0, kit::EventCancel},
      {"close box, 5 ticks", false, 5.0, kNoEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = c.onList ? 7 : 3, column = c.onList ? 15 : 10;
    List(3, 10, 14, 40, 30);
    // ClickAt presses 5 ms after it moves the mouse.
    const double first = (std::floor(host.now / kTick) + 3.5) * kTick;
    ClickAt(first - 0.005, row, column, 0.01);
    ClickAt(first + c.secondAfter * kTick - 0.005, row, column, 0.01);
    EXPECT_EQ(Run(1.0), c.event);
    CloseAll();
  }
}

TEST_F(ClicksTest, AClickedTextFieldIsEditedAndItsEndingKeyMovesTheFocus) {
  struct Case {
    const char* name;
    std::string key;
    int focus;  // 0: the button before the field, 2: the button after it, -1: none
  };
  const std::vector<Case> cases = {
      {"Enter goes on to the next item", "Enter", 2},
      {"Shift+Tab goes back", "ShiftTab", 0},
      {"Esc drops the focus", "Esc", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window(5, 10, 14, 50, 1, false);
    const int before = kit::CreateButton(2, 3, 6, "A", 15, 3, 0);
    int row = 4, column = 5, width = 10;
    const int field = kit::CreateTextField(row, column, width, "abc", 15, 0);  // row 9, 15..24
    const int after = kit::CreateButton(6, 3, 6, "B", 15, 3, 0);
    const double t = host.now + 0.05;
    ClickAt(t, 9, 16);
    KeyAt(t + 0.2, host::KeyFromChar('X'));
    KeyAt(t + 0.3, *host::KeyFromName(c.key));
    EXPECT_EQ(Run(0.8), kNoEvent);
    EXPECT_EQ(kit::ButtonLabels(field), "aXc");
    EXPECT_EQ(Field(kit::kFocusItem), c.focus == 0 ? before : c.focus == 2 ? after : -1);
    CloseAll();
  }
}

}  // namespace
}  // namespace kittest
