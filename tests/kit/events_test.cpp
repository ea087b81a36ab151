// The event loop's keyboard side: the current window's record, the drain, the time-out, key
// dispatch, Enter, the focus loop, the window switch, the about box and hot keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

// The expected length of a timed poll, in timer ticks; the drain test adds its pauses to it.
constexpr int kTimeoutTicks = 9;

class EventsTest : public KitTest {
 protected:
  EventsTest() { Start(); }
  // Tests that loop over cases share one fixture object, so each case starts over here. Without
  // the clear, ButtonWindow would append to the old handles and buttons[0] would still name an
  // item of the previous case.
  void Restart(bool mouse = false) {
    Start(mouse);
    buttons.clear();
  }

  // A window with a single frame on blue, no close box.
  int Window(int top, int left, int bottom, int right, int kind) {
    int l = left, background = 1, foreground = 15, style = 1, box = 15, k = kind;
    return kit::Blankwin(top, l, bottom, right, background, foreground, style, box, 0, k);
  }
  // A window of the given kind with three push buttons on row offset 2.
  int ButtonWindow(int kind = 1) {
    // The buttons stand at column offsets 3, 15 and 27, so on the screen in row 5 at columns 8, 20
    // and 32. Their handles are appended to `buttons` from left to right.
    const int handle = Window(3, 5, 8, 45, kind);
    for (int i = 0; i < 3; ++i) {
      buttons.push_back(kit::CreateButton(2, 3 + 12 * i, 8, "B" + std::to_string(i + 1), 15, 3, 1));
    }
    return handle;
  }
  // A list of count lines; textRows rows of text.
  int ListWindow(int count, int textRows = 6) {
    // Element 0 is left empty so that line n is element n. The frame runs from row 2 to row 3 +
    // textRows, which for 6 rows of text gives frame rows 2..9 with the text in rows 3..8.
    std::vector<std::string> lines(1);
    for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
    return kit::OpenScrollWindow(2, 10, 3 + textRows, 30, 1, 15, 1, 14, lines, 1, 2, textRows, 18,
                                 1, 1);
  }

  // Keys typed one after another, the first a little after now.
  void Type(const std::vector<std::string>& keys, double gap = 0.05) {
    // The keys get times counted from now and arrive while WaitForEvent runs. The first comes one
    // gap later, not at once, because the call begins by throwing away the keys already waiting.
    double t = host.now;
    for (const std::string& k : keys) {
      t += gap;
      host.KeyAt(t, KeyNamed(k));
    }
  }

  std::vector<int> buttons;
};

// The start ticks are chosen by their low byte. From 250 a nine-tick wait runs past 255 to 3, so
// comparing low bytes without regard to the wrap would end it at the wrong time.
TEST_F(EventsTest, TimedPollEndsAfterNineTicksAlsoAcrossTheWrap) {
  for (const int startTick : {3, 100, 250, 255}) {
    SCOPED_TRACE(startTick);
    Restart();
    const int handle = ButtonWindow();
    // Seven full turns of 256 leave the low byte equal to startTick, and the half tick keeps the
    // start away from a tick boundary, where rounding could give the neighbouring tick.
    host.SetTime((startTick + 256 * 7 + 0.5) / pc::kTicksPerSecond);
    const uint32_t before = host.Ticks();
    // The value passed in matters: TimeoutRequest asks for a timed poll, and it is still there
    // afterwards when nothing happened.
    int event = kit::TimeoutRequest;
    EXPECT_EQ(kit::WaitForEvent(event), handle);
    EXPECT_EQ(event, kit::TimeoutRequest);
    EXPECT_EQ(host.Ticks() - before, static_cast<uint32_t>(kTimeoutTicks));
  }
}

TEST_F(EventsTest, KeysTypedBeforeTheCallAreThrownAwayWithPauses) {
  struct Case {
    int keys;
    int pauses;  // 10-tick pauses, one after every 14 keys
  };
  // The counts stand on both sides of each multiple of 14: 13 keys give no pause, 14 and 27 give
  // one, 28 give two.
  for (const Case& c : {Case{1, 0}, Case{13, 0}, Case{14, 1}, Case{27, 1}, Case{28, 2}}) {
    SCOPED_TRACE(c.keys);
    Restart();
    ButtonWindow();
    // Esc first: had it been read as a key, the call would end with a cancel. The queue holds
    // only 15 keys; the others come in during the pause.
    const int queued = std::min(c.keys, static_cast<int>(pc::kKeyboardCapacity));
    machine->Keys().Push(KeyNamed("Esc"));
    for (int i = 1; i < queued; ++i) machine->Keys().Push(KeyNamed("Tab"));
    // What does not fit the queue is delivered as a held key: for 28 keys, 15 are queued and 13
    // follow. The count ends the hold, as the time 1e9 is far beyond the test.
    host.HoldKey(KeyNamed("Tab"), 1e9, c.keys - queued);
    const uint32_t before = host.Ticks();
    int event = kit::TimeoutRequest;
    kit::WaitForEvent(event);
    EXPECT_EQ(event, kit::TimeoutRequest);
    EXPECT_TRUE(machine->Keys().Empty());
    // The Tabs after the Esc must not have reached the focus either.
    EXPECT_EQ(Field(kit::kFocusItem), -1);
    const uint32_t elapsed = host.Ticks() - before;
    // A pause can start anywhere within a tick, so each one may add 10 or 11 ticks. Two pauses
    // give 29 to 31 ticks in all.
    EXPECT_GE(elapsed, static_cast<uint32_t>(kTimeoutTicks + 10 * c.pauses));
    EXPECT_LE(elapsed, static_cast<uint32_t>(kTimeoutTicks + 11 * c.pauses));
  }
}

// The queue starts full and the key goes on repeating for a second, so the drain meets new keys
// after its pauses. It must go on until none are left and only then let the Esc at two seconds
// through.
TEST_F(EventsTest, AHeldKeyIsThrownAwayUntilReleased) {
  ButtonWindow();
  const double start = host.now;
  for (size_t i = 0; i < pc::kKeyboardCapacity; ++i) machine->Keys().Push(KeyNamed("Tab"));
  host.HoldKey(KeyNamed("Tab"), start + 1.0);
  host.KeyAt(start + 2.0, KeyNamed("Esc"));  // after the last pause
  // With 0 instead of TimeoutRequest the call goes on until something ends it.
  int event = 0;
  kit::WaitForEvent(event);
  EXPECT_EQ(event, kit::EventCancel);
  EXPECT_GE(host.now, start + 2.0);
  // More than 14 further keys came in during the drain, so the hold really lasted beyond one
  // pause.
  EXPECT_GT(host.heldKeysDelivered, 14);
  EXPECT_EQ(Field(kit::kFocusItem), -1);  // no Tab got through
}

// The track figures depend on the list's length and the frame. Over 6 track cells, 20 lines give
// 13 / 6 lines per cell and 19 lines give 12 / 6 = 2. The small nudge is set only where the
// quotient is not whole, and without a mouse both figures stay 0.
TEST_F(EventsTest, LoadingTheCurrentWindowDrainsTheKeysAndMeasuresTheTrack) {
  struct Case {
    const char* name;
    bool mouse;
    int lines;
    int closeBox;
    float perCell;
    float nudge;
  };
  const std::vector<Case> cases = {
      {"20 lines in 6 rows with a mouse", true, 20, 1, 13.0f / 6.0f, 0.000001f},
      {"19 lines: a whole number of lines per cell", true, 19, 0, 2.0f, 0.0f},
      {"without a mouse no track metrics", false, 20, 1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.mouse);
    std::vector<std::string> lines(1);
    for (int i = 1; i <= c.lines; ++i) lines.push_back("L" + std::to_string(i));
    // Frame rows 2..11 (8 inner rows), columns 10..30; text rows 4..9, columns 12..28.
    ASSERT_GE(kit::OpenScrollWindow(2, 10, 11, 30, 1, 15, 1, 14, lines, 2, 2, 7, 18, c.closeBox, 1),
              1);
    // The waiting key is there only to show that loading the window empties the queue.
    machine->Keys().Push(KeyNamed("Esc"));
    int event = 0;
    // The loop object is built and loaded directly, without WaitForEvent, so that its record can
    // be looked at before any event is handled.
    kit::EventLoop loop(event);
    kit::LoadCurrentWindow(loop);
    const kit::WindowRecord& w = loop.window;
    EXPECT_TRUE(machine->Keys().Empty());
    EXPECT_EQ(w.top, 2);
    EXPECT_EQ(w.bottom, 11);
    EXPECT_EQ(w.firstLine, 1);
    EXPECT_EQ(w.lineCount, c.lines);
    // The derived sizes come from the inclusive edges: text rows 4..9 are 6 lines, text columns
    // 12..28 are 17 cells, and the inner rows 3..10 are 8.
    EXPECT_EQ(w.visibleLines, 6);
    EXPECT_EQ(w.textWidth, 17);
    EXPECT_EQ(w.innerHeight, 8);
    EXPECT_EQ(loop.thumbCursor, 14 * 256 + 240);
    EXPECT_EQ(loop.closeBox, c.closeBox == 1);
    // The quotient is compared with a rounding tolerance; the nudge is a fixed value and has to
    // match exactly.
    EXPECT_FLOAT_EQ(loop.linesPerTrackCell, c.perCell);
    EXPECT_EQ(loop.trackNudge, c.nudge);
  }
}

// The focus is counted from 1 so that 0 can stand for none. The current line is looked at only in
// cases with a list.
struct KeyCase {
  const char* name;
  bool list;  // a 20-line list window, else a window with three buttons
  std::vector<std::string> keys;
  int focus;        // index into the buttons + 1; 0: no item focused
  int currentLine;  // lists only
};

// The focus starts at none, which acts as one more stop in the circle. Down, Down, Up goes to B1,
// B2 and back to B1; Shift+Tab from none goes to B3, and Left then to B2; a fourth Tab leaves B3
// for none.
TEST_F(EventsTest, KeysMoveTheFocusOrTheCurrentLine) {
  const std::vector<KeyCase> cases = {
      {"down and up are focus keys outside lists", false, {"Down", "Down", "Up"}, 1, 0},
      {"tab and right go forward", false, {"Tab", "Right", "Tab"}, 3, 0},
      {"shift+tab and left go back", false, {"ShiftTab", "Left"}, 2, 0},
      {"tab past the last button leaves no focus", false, {"Tab", "Tab", "Tab", "Tab"}, 0, 0},
      {"scroll keys do nothing outside lists", false, {"Tab", "PgDn", "End", "Home", "PgUp"}, 1, 0},
      {"down and up move the current line of a list", true, {"Down", "Down", "Down", "Up"}, 0, 3},
      {"page keys move a page of rows - 1", true, {"PgDn", "PgDn", "PgUp"}, 0, 11},
      {"end and home", true, {"End", "Home", "End"}, 0, 20},
      {"keys without an action are dropped", false, {"Tab", "x", "F1", "Ctrl+B", "Space"}, 1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const int handle = c.list ? ListWindow(20) : ButtonWindow();
    std::vector<std::string> keys = c.keys;
    // The closing Esc ends the call. It leaves the focus and the current line alone, so the state
    // the keys led to can still be read afterwards.
    keys.push_back("Esc");
    Type(keys);
    int event = 0;
    EXPECT_EQ(kit::WaitForEvent(event), handle);
    EXPECT_EQ(event, kit::EventCancel);
    EXPECT_EQ(Field(kit::kFocusItem), c.focus == 0 ? -1 : buttons[c.focus - 1]);
    if (c.list) {
      EXPECT_EQ(Field(kit::kCurrentLine), c.currentLine);
    }
  }
}

// With one row shown, a page of rows - 1 would be 0 lines, so a page key moves by one instead: 1,
// 2, 3 and back to 2. The first line shown has to be the current line, as there is room for no
// other.
TEST_F(EventsTest, PageKeysInAOneRowListMoveOneLine) {
  ASSERT_GE(ListWindow(5, 1), 1);
  Type({"PgDn", "PgDn", "PgUp", "Esc"});
  int event = 0;
  kit::WaitForEvent(event);
  EXPECT_EQ(Field(kit::kCurrentLine), 2);
  EXPECT_EQ(Field(kit::kFirstLine), 2);
}

TEST_F(EventsTest, EnterChoosesPressesOrIsIgnored) {
  struct Case {
    const char* name;
    bool list;
    // Called after the window is open and before the keys are typed. List cases get an empty
    // vector, so they have to create the item they focus themselves.
    std::function<void(const std::vector<int>&)> focus;  // sets up the focus after opening
    std::vector<std::string> keys;                       // before Enter
    int event;                                           // Esc follows Enter: 1 if ignored
  };
  auto none = [](const std::vector<int>&) {};
  const std::vector<Case> cases = {
      {"no focus in a list chooses the current line",
       true,
       none,
       {"Down", "Down"},
       kit::EventListChoice},
      {"no focus elsewhere is ignored", false, none, {}, kit::EventCancel},
      {"a focused button is pressed", false, none, {"Tab", "Tab"}, kit::EventButton},
      {"a focused button of a hidden window counts as no focus",
       true,
       [](const std::vector<int>& items) {
         // This gives the list window a focused button and then negates its owner, which is how
         // the table marks an item that is not shown. Enter must then pass over it and choose the
         // list's line.
         const int item = kit::CreateButton(1, 3, 6, "X", 15, 3, 0);
         (void)items;
         Field(kit::kFocusItem) = item;
         kit::ButtonTable(item, kit::kOwner) = -kit::CurrentSlot;
       },
       {},
       kit::EventListChoice},
      {"a focused blank bar counts as no focus",
       false,
       [](const std::vector<int>& items) {
         Field(kit::kFocusItem) = items[0];
         // A negative width marks the item as a blank bar, which Enter cannot press.
         kit::ButtonTable(items[0], kit::kWidth) = -8;
       },
       {},
       kit::EventCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.list) {
      ListWindow(20);
    } else {
      ButtonWindow();
    }
    c.focus(buttons);
    std::vector<std::string> keys = c.keys;
    keys.push_back("Enter");
    // If Enter is ignored, this Esc ends the call with a cancel. If Enter does something, the call
    // returns before the Esc is read.
    keys.push_back("Esc");
    Type(keys);
    int event = 0;
    kit::WaitForEvent(event);
    EXPECT_EQ(event, c.event);
    if (c.event == kit::EventListChoice) {
      EXPECT_EQ(Field(kit::kCurrentLine), c.keys.empty() ? 1 : 3);
    }
  }
}

// The length of the press is measured from Enter to the return of the call, as the button event is
// reported only after the button was shown pressed and released again.
TEST_F(EventsTest, EnterShowsTheButtonPressedForFourTicks) {
  ButtonWindow();
  const int b = buttons[1];
  Type({"Tab", "Tab"});
  // Enter half a tick after a tick boundary: the wait runs to the next boundary and four ticks
  // more, 4.5 ticks.
  const double enterAt = (std::floor(host.now / kTick) + 4.5) * kTick;
  host.KeyAt(enterAt, KeyNamed("Enter"));
  // The pressed look: the face one cell to the right, in the exchanged colours, its shadow gone.
  const int row = kit::ButtonTable(b, kit::kRow), column = kit::ButtonTable(b, kit::kColumn);
  std::string pressed;
  // A tenth of a second is a little under two ticks, so the capture falls within the four ticks of
  // the pressed look. It takes the row below the face, where the shadow would be.
  host.At(enterAt + 0.1, [&](pc::Pc&) { pressed = Row(row + 1, column, column + 8); });
  int event = 0;
  kit::WaitForEvent(event);
  EXPECT_EQ(event, kit::EventButton);
  EXPECT_EQ(Field(kit::kFocusItem), b);
  // The expected 4.5 ticks are checked with half a tick of room on either side: a wait of only
  // four tick changes would end after 3.5 ticks and fail.
  EXPECT_GT((host.now - enterAt) / kTick, 4.0);
  EXPECT_LE((host.now - enterAt) / kTick, 5.0);
  EXPECT_EQ(pressed, std::string(9, ' '));
  // Afterwards: the resting look with its shadow, the face in the focus look.
  EXPECT_EQ(Row(row + 1, column + 1, column + 8), std::string(8, '\xDF'));
  // The focus look exchanges the button's colours: 15 on 3 becomes 3 on 15, so the attribute is 15
  // * 16 + 3 = 243.
  EXPECT_EQ(Attr(row, column), 15 * 16 + 3);
  EXPECT_EQ(Row(row, column, column + 7), "   B2   ");
}

// Style and column go together: a checked box has style 0 and stands one column to the right of
// its resting place, an unchecked one has style 1. Checking box 2 moves it from 20 to 21 and must
// move box 1 back from 11 to 10.
TEST_F(EventsTest, EnterTogglesCheckBoxesAndKeepsARadioGroupToOne) {
  Window(3, 5, 10, 45, 1);
  // Two boxes of one radio group, the first checked; the program never creates check boxes,
  // so they are entered as the table holds them.
  auto box = [](int item, int column, int checked, int next) {
    kit::ButtonTable(item, kit::kOwner) = kit::CurrentSlot;
    kit::ButtonTable(item, kit::kRow) = 5;
    kit::ButtonTable(item, kit::kColumn) = column;
    kit::ButtonTable(item, kit::kWidth) = 7;
    kit::ButtonTable(item, kit::kItemForeground) = 15;
    kit::ButtonTable(item, kit::kItemBackground) = 3;
    kit::ButtonTable(item, kit::kStyle) = checked ? 0 : 1;
    kit::ButtonTable(item, kit::kItemKind) = kit::kCheckBox;
    // The links of a group form a ring, here 1 to 2 and 2 to 1, so that the other boxes can be
    // reached from whichever one is chosen.
    kit::ButtonTable(item, kit::kRingNext) = next;
    kit::ButtonLabels(item) = checked ? kit::CheckedText : kit::UncheckedText;
  };
  box(1, 11, 1, 2);  // checked: drawn one cell to the right, as if held down
  box(2, 20, 0, 1);
  Field(kit::kFocusItem) = 2;
  Type({"Enter", "Esc"});
  int event = 0;
  kit::WaitForEvent(event);
  EXPECT_EQ(event, kit::EventCancel);
  EXPECT_EQ(kit::ButtonTable(2, kit::kStyle), 0);
  EXPECT_EQ(kit::ButtonTable(2, kit::kColumn), 21);
  EXPECT_EQ(kit::ButtonLabels(2), kit::CheckedText);
  EXPECT_EQ(kit::ButtonTable(1, kit::kStyle), 1);
  EXPECT_EQ(kit::ButtonTable(1, kit::kColumn), 10);
  EXPECT_EQ(kit::ButtonLabels(1), kit::UncheckedText);
  EXPECT_EQ(Row(5, 10, 16), "  [ ]  ");
  EXPECT_EQ(Row(5, 21, 27), "  [X]  ");
  // A box outside any group only toggles.
  kit::ButtonTable(2, kit::kRingNext) = 0;
  Type({"Enter", "Esc"});
  kit::WaitForEvent(event);
  EXPECT_EQ(kit::ButtonTable(2, kit::kStyle), 1);
  EXPECT_EQ(kit::ButtonTable(1, kit::kStyle), 1);
}

// The mouse decides what Esc does while a field is edited. With one, Esc only leaves the field and
// the wait goes on; without one, it cancels the call at once and the field keeps the focus.
TEST_F(EventsTest, EscEndingATextFieldDropsTheFocusOnlyWithAMouse) {
  struct Case {
    const char* name;
    bool mouse;
    bool inField;  // Tab first, so that Esc ends the editing of the field
    int event;
    bool fieldFocused;
  };
  const std::vector<Case> cases = {
      {"in a field without a mouse: cancel", false, true, kit::EventCancel, true},
      {"in a field with a mouse: the focus drops", true, true, kit::TimeoutRequest, false},
      {"outside a field with a mouse: cancel", true, false, kit::EventCancel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.mouse);
    Window(3, 5, 10, 45, 1);
    int row = 2, column = 3, width = 20;
    const int field = kit::CreateTextField(row, column, width, "text", 0, 7);
    ASSERT_GE(field, 1);
    Type(c.inField ? std::vector<std::string>{"Tab", "Esc"} : std::vector<std::string>{"Esc"}, 0.1);
    // Where Esc merely drops the focus, no other event follows. The timed poll lets the call
    // return then, and the unchanged value shows that there was no cancel.
    int event = kit::TimeoutRequest;
    kit::WaitForEvent(event);
    EXPECT_EQ(event, c.event);
    EXPECT_EQ(Field(kit::kFocusItem), c.fieldFocused ? field : -1);
  }
}

// A key that ends the editing of a field is not used up by it: it also says where the focus goes
// next. Enter and Down go on to the next item, Up goes back.
TEST_F(EventsTest, TextFieldEndingKeysSteerTheFocus) {
  Window(3, 5, 12, 45, 1);
  int row = 2, column = 3, width = 20;
  const int first = kit::CreateTextField(row, column, width, "one", 0, 7);
  row = 4;
  const int second = kit::CreateTextField(row, column, width, "two", 0, 7);
  const int button = kit::CreateButton(6, 3, 8, "OK", 15, 3, 1);
  // Tab edits the first field; Enter there goes on to the second, Up back to the first, Down
  // and Tab on to the button, which settles the focus.
  Type({"Tab", "Enter", "Up", "Down", "Tab", "Enter"}, 0.1);
  int event = 0;
  kit::WaitForEvent(event);
  // The same key has two meanings here: Enter in a field moves on, while the last Enter, on the
  // button, presses it and ends the call.
  EXPECT_EQ(event, kit::EventButton);
  EXPECT_EQ(Field(kit::kFocusItem), button);
  EXPECT_NE(first, second);
}

// The kinds are given from bottom to top, and `current` is an index in that same order of opening,
// not a position in the stack after the switch.
struct SwitchCase {
  const char* name;
  std::array<int, 3> kinds;  // bottom, middle, top (current)
  int presses;
  int event;
  int current;  // 0, 1, 2: which window is current on return
};

// Each press brings the lowest window that may be raised to the top: 0, 1, 2 becomes 1, 2, 0 and
// then 2, 0, 1, so two presses end on window 1. The kind of the current window decides first
// whether a switch happens at all; the kind of the one beneath decides whether it is passed over.
TEST_F(EventsTest, CtrlPageUpByKind) {
  const std::vector<SwitchCase> cases = {
      {"kind 1 raises the bottom window", {1, 1, 1}, 1, kit::TimeoutRequest, 0},
      {"repeated presses cycle", {1, 1, 1}, 2, kit::TimeoutRequest, 1},
      {"a kind-4 window is passed over", {4, 1, 1}, 1, kit::TimeoutRequest, 1},
      {"kind 2 keeps the focus", {1, 1, 2}, 1, kit::TimeoutRequest, 2},
      {"kind 3 cancels", {1, 1, 3}, 1, kit::EventCancel, 2},
      {"kind 4 does nothing", {1, 1, -4}, 1, kit::TimeoutRequest, 2},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::array<int, 3> handles{};
    // The windows are opened in cascade, each three rows down and ten columns right of the last,
    // so they overlap and the last one opened is current.
    for (int i = 0; i < 3; ++i)
      handles[i] = Window(3 + 3 * i, 5 + 10 * i, 10 + 3 * i, 35 + 10 * i, c.kinds[i]);
    std::vector<std::string> keys(static_cast<size_t>(c.presses), "CtrlPgUp");
    Type(keys);
    // A switch does not end the call, so the timed poll does, once the presses are handled.
    int event = kit::TimeoutRequest;
    EXPECT_EQ(kit::WaitForEvent(event), handles[c.current]);
    EXPECT_EQ(event, c.event);
    EXPECT_EQ(kit::SlotHandle(kit::CurrentSlot), handles[c.current]);
    // The current window must also be the topmost entry of the stack order; a switch that changed
    // only one of the two would fail here.
    EXPECT_EQ(kit::StackOrder(kit::WindowCount), kit::CurrentSlot);
  }
}

// Here the key arrives while a field is being edited. It has to end the editing first and then
// still switch windows.
TEST_F(EventsTest, CtrlPageUpEndingATextFieldSwitchesWindows) {
  const int bottom = Window(3, 5, 10, 35, 1);
  Window(6, 20, 14, 60, 1);
  int row = 2, column = 3, width = 20;
  const int field = kit::CreateTextField(row, column, width, "", 0, 7);
  Type({"Tab", "CtrlPgUp"}, 0.1);
  int event = kit::TimeoutRequest;
  EXPECT_EQ(kit::WaitForEvent(event), bottom);
  EXPECT_EQ(event, kit::TimeoutRequest);
  // After the switch the window left behind is at the bottom of the stack, position 1. Its field
  // must have lost the focus.
  EXPECT_EQ(kit::WindowTable(kit::StackOrder(1), kit::kFocusItem), -1);
  EXPECT_GE(field, 1);
}

TEST_F(EventsTest, CtrlAOpensTheAboutBoxOnce) {
  ButtonWindow();
  const std::string before = Text(1, 1, 25, 80);
  int mostWindows = 0;
  std::string shown;
  const double t = host.now;
  // The number of windows is sampled every 10 ms for a second, which covers the whole script up to
  // the last Esc at 0.5 s. The highest count shows whether a second box was ever open, even if it
  // was gone again by the end.
  for (double s = 0; s < 1.0; s += 0.01) {
    host.At(t + s, [&](pc::Pc&) { mostWindows = std::max(mostWindows, kit::WindowCount); });
  }
  host.KeyAt(t + 0.05, KeyNamed("Ctrl+A"));
  host.KeyAt(t + 0.15, KeyNamed("Ctrl+A"));  // inside the box: nothing
  // The capture comes after the second Ctrl+A and before the Esc that closes the box, so it also
  // shows the box unharmed by that key.
  host.At(t + 0.2, [&](pc::Pc&) { shown = Row(4, 4, 32); });
  host.KeyAt(t + 0.25, KeyNamed("Esc"));  // any event closes the box
  // The first Esc is spent on the box, so a second one is needed to cancel the wait on the window
  // beneath.
  host.KeyAt(t + 0.5, KeyNamed("Esc"));
  int event = 0;
  kit::WaitForEvent(event);
  EXPECT_EQ(event, kit::EventCancel);
  EXPECT_EQ(mostWindows, 2);
  EXPECT_EQ(kit::WindowCount, 1);
  // The mark has to be cleared with the box, since it is what tells the kit that the box is open.
  EXPECT_EQ(kit::AboutBoxOpen, 0);
  EXPECT_EQ(shown, "was created with Tarnwick 2.4");
  EXPECT_EQ(Text(1, 1, 25, 80), before);
}

// The table is looked up in two places: for a key that reaches the window, and for one that ends
// the editing of a field. In the last case Tab enters the field first, so F1 comes by the second
// way.
TEST_F(EventsTest, HotKeysEndTheCallWithTheirValue) {
  struct Case {
    const char* name;
    bool table;  // one row: F1 -> 77
    std::vector<std::string> keys;
    int event;
  };
  const std::vector<Case> cases = {
      {"the empty table matches nothing", false, {"F1", "Esc"}, kit::EventCancel},
      {"a key of the table", true, {"F1"}, 77},
      {"a key of the table ending a text field", true, {"Tab", "F1"}, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.table) {
      kit::HotKeyTable.Create(2, 2, 1, 0, 0);
      // Column 1 holds the key, column 2 the event value returned for it. Keys without a character
      // are entered as their negated scan code, and F1 has scan code 59.
      kit::HotKeyTable(1, 1) = -59;
      kit::HotKeyTable(1, 2) = 77;
    }
    Window(3, 5, 10, 45, 1);
    int row = 2, column = 3, width = 20;
    kit::CreateTextField(row, column, width, "", 0, 7);
    Type(c.keys, 0.1);
    // The call is not timed, so it returns only through the hot key or, with the empty table,
    // through the Esc after the unmatched F1.
    int event = 0;
    kit::WaitForEvent(event);
    EXPECT_EQ(event, c.event);
  }
}

}  // namespace
}  // namespace kittest
