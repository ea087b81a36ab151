// Opening, redrawing and closing windows: looks, shadows, error codes, handles and slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using namespace kit;

// Tests in this group paint a patterned screen first where they compare what lies under a window.
// On a blank screen a cell that was not put back could go unnoticed.
class Windows : public KitTest {
 protected:
  // Three bands of colour: light shade on blue, 'x' on green, dark shade on magenta.
  void Bands() {
    // Rows and columns run from one here and are shifted for SetCell, which counts from zero. The
    // bands cover columns 1 to 20, 21 to 30 and 31 to 80.
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        uint16_t word = col <= 20   ? pc::Word(0x1E, 176)
                        : col <= 30 ? pc::Word(0x2C, 'x')
                                    : pc::Word(0x5B, 178);
        machine->Vid().SetCell(row - 1, col - 1, word);
      }
    }
  }
};

// A shadow keeps the character and its foreground and turns the background black, so the shadowed
// colour is the low four bits of the old one: 0x1E becomes 0x0E and 0x2C becomes 0x0C.
const std::map<char, int> kBandColours = {{'b', 0x1E}, {'g', 0x2C}, {'m', 0x5B},  // the bands
                                          {'W', 0x4F}, {'r', 0x40},  // frame and interior on red
                                          {'y', 0x0E}, {'c', 0x0C}, {'d', 0x0B},
                                          {'f', 0x0F}};  // the bands and frame in shadow

// The window spans columns 1 to 31 and so touches the three bands. Its shadow is set off by one
// row and two columns: it darkens columns 32 and 33 from row 17 on, and columns 3 to 33 of row 24.
// Closing must bring back the shadowed cells as well as the covered ones.
TEST_F(Windows, ShadowedWindowOverColouredCellsAndBackAgain) {
  Start();
  Bands();
  const Screen before = Now();
  EXPECT_EQ(Open(16, 1, 23, 31, 4, 15, 1, 15, 0, 2), 1);
  EXPECT_TRUE(RegionIs(Now(), 15, 1, R"(
░░░░░░░░░░░░░░░░░░░░xxxxxxxxxx▓▓▓▓▓
┌─────────────────────────────┐▓▓▓▓
│                             │▓▓▓▓
│                             │▓▓▓▓
│                             │▓▓▓▓
│                             │▓▓▓▓
│                             │▓▓▓▓
│                             │▓▓▓▓
└─────────────────────────────┘▓▓▓▓
░░░░░░░░░░░░░░░░░░░░xxxxxxxxxx▓▓▓▓▓
░░░░░░░░░░░░░░░░░░░░xxxxxxxxxx▓▓▓▓▓
)",
                       R"(
bbbbbbbbbbbbbbbbbbbbggggggggggmmmmm
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWmmmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WrrrrrrrrrrrrrrrrrrrrrrrrrrrrrWddmm
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWddmm
bbyyyyyyyyyyyyyyyyyyccccccccccdddmm
bbbbbbbbbbbbbbbbbbbbggggggggggmmmmm
)",
                       kBandColours));
  // Opening also sets the characters that join a title to the frame. They follow the frame style:
  // 180 and 195 fit the single line here, 181 and 198 the double line of the next test.
  EXPECT_EQ(TitleLeftJoin, 180);
  EXPECT_EQ(TitleRightJoin, 195);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_TRUE(SameScreen(before, Now()));
}

// The close box replaces the upper left corner, the cell to its right and the cell below it. Just
// the corner takes the close-box colour, 14 on the window's background 4, which gives 0x4E; the
// two joining pieces keep the frame colour.
TEST_F(Windows, DoubleFrameWithCloseBox) {
  Start();
  Bands();
  // Without a shadow, so only the frame rectangle is covered.
  EXPECT_EQ(Open(2, 3, 5, 12, 4, 15, 2, 14, 1, -1), 1);
  EXPECT_TRUE(RegionIs(Now(), 1, 2, R"(
░░░░░░░░░░░░
░▬╞═══════╗░
░╥        ║░
░║        ║░
░╚════════╝░
░░░░░░░░░░░░
)",
                       R"(
bbbbbbbbbbbb
bEWWWWWWWWWb
bWrrrrrrrrWb
bWrrrrrrrrWb
bWWWWWWWWWWb
bbbbbbbbbbbb
)",
                       {{'b', 0x1E}, {'W', 0x4F}, {'r', 0x40}, {'E', 0x4E}}));
  EXPECT_EQ(TitleLeftJoin, 181);
  EXPECT_EQ(TitleRightJoin, 198);
}

// The ninth argument asks for a close box as in the test before, but kind 4 overrules it with or
// without a shadow. The three cells a close box would change must hold the plain corner and lines
// of a single frame.
TEST_F(Windows, KindFourNeverGetsACloseBox) {
  for (int kind : {4, -4}) {
    Start();
    ASSERT_EQ(Open(2, 3, 5, 12, 1, 15, 1, 14, 1, kind), 1);
    const Screen s = Now();
    EXPECT_EQ(pc::Low(s.At(2, 3)), 218) << "kind " << kind;
    EXPECT_EQ(pc::Low(s.At(2, 4)), 196) << "kind " << kind;
    EXPECT_EQ(pc::Low(s.At(3, 3)), 179) << "kind " << kind;
  }
}

// One call of Blankwin with the result it must give. The left edge, colours, frame style,
// close-box colour and kind are copied before the call, since Blankwin takes them by reference.
struct OpenCase {
  const char* what;
  int top, left, bottom, right, background, foreground, frameStyle, closeBoxColour, kind;
  int result;  // the handle (1) or the error code
};

// The checks run in the order background, foreground, close-box colour, height, width, kind, frame
// style, bottom and right; the error codes do not follow that order. A shadow needs one more row
// and two more columns, so the limits are 24 and 78 with it, 25 and 80 without. At least one
// interior cell must remain each way: rows 1 to 3 are enough, rows 1 to 2 are not.
TEST_F(Windows, OpeningChecksItsArgumentsInOrderAndChangesNothingOnAnError) {
  const OpenCase cases[] = {
      {"a plain window", 5, 5, 10, 20, 1, 15, 1, 15, 2, 1},
      {"background too bright", 5, 5, 10, 20, 16, 15, 1, 15, 2, -4},
      {"negative background too bright", 5, 5, 10, 20, -16, 15, 1, 15, 2, -4},
      {"background checked before foreground", 5, 5, 10, 20, 16, 16, 1, 15, 2, -4},
      {"foreground too bright", 5, 5, 10, 20, 1, -16, 1, 15, 2, -5},
      {"foreground checked before close-box colour", 5, 5, 10, 20, 1, 16, 1, 16, 2, -5},
      {"close-box colour negative", 5, 5, 10, 20, 1, 15, 1, -1, 2, -7},
      {"close-box colour too bright", 5, 5, 10, 20, 1, 15, 1, 16, 2, -7},
      {"one interior row is enough", 1, 5, 3, 20, 1, 15, 1, 15, 2, 1},
      {"no interior row", 1, 5, 2, 20, 1, 15, 1, 15, 2, -8},
      {"height checked before frame style", 1, 5, 2, 20, 1, 15, 3, 15, 2, -8},
      {"one interior column is enough", 5, 1, 10, 3, 1, 15, 1, 15, 2, 1},
      {"no interior column", 5, 1, 10, 2, 1, 15, 1, 15, 2, -9},
      {"kind zero", 5, 5, 10, 20, 1, 15, 1, 15, 0, -12},
      {"kind five", 5, 5, 10, 20, 1, 15, 1, 15, 5, -12},
      {"kind minus five", 5, 5, 10, 20, 1, 15, 1, 15, -5, -12},
      {"kind checked before frame style", 5, 5, 10, 20, 1, 15, 0, 15, 0, -12},
      {"frame style zero", 5, 5, 10, 20, 1, 15, 0, 15, 2, -6},
      {"frame style three", 5, 5, 10, 20, 1, 15, 3, 15, 2, -6},
      {"negative frame style", 5, 5, 10, 20, 1, 15, -2, 15, 2, 1},
      {"frame style checked before the bottom", 5, 5, 25, 20, 1, 15, 3, 15, 2, -6},
      {"shadow below the last row", 5, 5, 25, 20, 1, 15, 1, 15, 2, -2},
      {"shadow on the last row", 5, 5, 24, 20, 1, 15, 1, 15, 2, 1},
      {"no shadow, last row", 5, 5, 25, 20, 1, 15, 1, 15, -2, 1},
      {"bottom checked before the right", 5, 5, 25, 80, 1, 15, 1, 15, 2, -2},
      {"shadow beyond the last column", 5, 60, 10, 79, 1, 15, 1, 15, 2, -3},
      {"shadow in the last column", 5, 60, 10, 78, 1, 15, 1, 15, 2, 1},
      {"no shadow, last column", 5, 60, 10, 80, 1, 15, 1, 15, -3, 1},
      {"no shadow, beyond the last column", 5, 60, 10, 81, 1, 15, 1, 15, -3, -3},
      // Rows and columns before the first are refused as off the screen as well.
      {"top row zero", 0, 5, 10, 20, 1, 15, 1, 15, 2, -2},
      {"left column zero", 5, 0, 10, 20, 1, 15, 1, 15, 2, -3},
  };
  for (const OpenCase& c : cases) {
    Start();
    Bands();
    const Screen before = Now();
    int left = c.left, background = c.background, foreground = c.foreground;
    int frameStyle = c.frameStyle, closeBoxColour = c.closeBoxColour, kind = c.kind;
    // No close box is asked for in these calls, yet its colour is still checked and can refuse the
    // window.
    const int result = Blankwin(c.top, left, c.bottom, c.right, background, foreground, frameStyle,
                                closeBoxColour, 0, kind);
    EXPECT_EQ(result, c.result) << c.what;
    if (result < 0) {
      EXPECT_TRUE(SameScreen(before, Now())) << c.what;
      EXPECT_EQ(WindowCount, 0) << c.what;
      EXPECT_EQ(HandleCounter, 0) << c.what;
      EXPECT_EQ(CurrentSlot, 0) << c.what;
      // A slot handle of -1 marks a free slot, so a refused window must not leave a handle behind.
      EXPECT_EQ(SlotHandle(1), -1) << c.what;
      EXPECT_EQ(background, c.background) << c.what;
      EXPECT_EQ(foreground, c.foreground) << c.what;
    } else {
      EXPECT_EQ(WindowCount, 1) << c.what;
      EXPECT_EQ(CurrentSlot, 1) << c.what;
      // The table holds the frame style as a negative number whichever sign was passed, while the
      // caller's variable keeps its own sign.
      EXPECT_EQ(WindowTable(1, kFrameStyle), -std::abs(c.frameStyle)) << c.what;
      EXPECT_EQ(WindowTable(1, kKind), c.kind) << c.what;
    }
    EXPECT_EQ(frameStyle, c.frameStyle) << c.what;
    EXPECT_EQ(closeBoxColour, c.closeBoxColour) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
  }
}

// A background that is not negative sets bit 1 of the flags and a foreground that is not negative
// sets bit 2 by its value of 2 swapped accordingly: background -3 leaves 2, foreground -14 leaves
// 1. Zero has no sign, so colour 0 cannot clear its flag and the pair 0, 0 gives 3.
TEST_F(Windows, ColourSignsSetTheMoveAndResizeFlagsAndComeBackPositive) {
  const struct {
    int background, foreground, flags;
  } cases[] = {{3, 14, 3}, {-3, 14, 2}, {3, -14, 1}, {-3, -14, 0}, {0, 0, 3}};
  for (const auto& c : cases) {
    Start();
    int left = 5, background = c.background, foreground = c.foreground, frameStyle = 2;
    int closeBoxColour = 12, kind = 3;
    ASSERT_EQ(Blankwin(4, left, 9, 30, background, foreground, frameStyle, closeBoxColour, 1, kind),
              1);
    EXPECT_EQ(background, std::abs(c.background));
    EXPECT_EQ(foreground, std::abs(c.foreground));
    EXPECT_EQ(WindowTable(1, kFlags), c.flags) << c.background << " " << c.foreground;
    EXPECT_EQ(WindowTable(1, kBackground), std::abs(c.background));
    EXPECT_EQ(WindowTable(1, kForeground), std::abs(c.foreground));
    // Both edges count: rows 4 to 9 make a height of 6 and columns 5 to 30 a width of 26.
    EXPECT_EQ(WindowTable(1, kCreatedHeight), 6);
    EXPECT_EQ(WindowTable(1, kCreatedWidth), 26);
    // These fields describe scrolling text, and a new window has none. The loop relies on their
    // numbers following one another.
    for (int field = kFirstLine; field <= kTextStore; ++field) EXPECT_EQ(WindowTable(1, field), -1);
  }
}

// CellOwner takes the column before the row. The shadow lies in row 9 and in columns 13 and 14,
// and those cells must stay without an owner.
TEST_F(Windows, MarksTheFrameRectangleButNotTheShadowAsOwned) {
  Start();
  ASSERT_EQ(Open(4, 6, 8, 12, 1, 15), 1);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool inFrame = row >= 4 && row <= 8 && col >= 6 && col <= 12;
      ASSERT_EQ(CellOwner(col, row, 1), inFrame ? 1 : -1) << row << "," << col;
    }
  }
  CloseWindow();
  for (int row = 4; row <= 8; ++row) {
    for (int col = 6; col <= 12; ++col) ASSERT_EQ(CellOwner(col, row, 1), -1);
  }
}

TEST_F(Windows, AllSlotsCanBeUsedAndOneMoreIsRefused) {
  Start(false, {.windows = 3, .textWindows = 1});
  Bands();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Open(2 * i, 2 * i, 2 * i + 5, 2 * i + 20, i, 15), i);
  const Screen full = Now();
  // The place and colours are valid, so the refusal comes from the window limit alone; counters,
  // current slot and screen must stay as they were.
  EXPECT_EQ(Open(15, 15, 20, 40, 1, 15), -1);
  EXPECT_TRUE(SameScreen(full, Now()));
  EXPECT_EQ(WindowCount, 3);
  EXPECT_EQ(HandleCounter, 3);
  EXPECT_EQ(CurrentSlot, 3);
}

// A slot is a place in the tables and is used again at once, while handles keep rising until no
// window is left. After the second window closes, the next one gets slot 2 but handle 3. FindSlot
// returns -1 and the slot for a known handle, or 0 and slot -1 for one that is gone. Closing with
// no window open returns 1.
TEST_F(Windows, HandlesRiseAndStartAgainWhenTheLastWindowCloses) {
  Start();
  EXPECT_EQ(Open(2, 2, 6, 20, 1, 15), 1);
  EXPECT_EQ(Open(3, 3, 7, 21, 2, 15), 2);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(CurrentSlot, 1);
  EXPECT_EQ(Open(4, 4, 8, 22, 3, 15), 3);  // slot 2 again, the next handle
  EXPECT_EQ(CurrentSlot, 2);
  EXPECT_EQ(SlotHandle(2), 3);
  int slot = 0;
  EXPECT_EQ(FindSlot(3, slot), -1);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(FindSlot(2, slot), 0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_EQ(HandleCounter, 0);
  EXPECT_EQ(CloseWindow(), 1);
  EXPECT_EQ(Open(2, 2, 6, 20, 1, 15), 1);
}

// With room for three items, the first window owns item 1 and the second one items 2 and 3, the
// printed text counting as an item. The fourth request therefore fails with -4, and works again at
// item 2 once the second window is closed.
TEST_F(Windows, ClosingFreesTheItemsAndTheTextStoreOfTheWindow) {
  Start(false, {.buttons = 3});
  ASSERT_EQ(Open(2, 2, 10, 40, 1, 15), 1);
  ASSERT_EQ(CreateButton(2, 2, 6, "OK", 15, 4, 0), 1);
  ASSERT_EQ(Open(12, 2, 20, 40, 1, 15), 2);
  ASSERT_EQ(CreateButton(2, 2, 6, "A", 15, 4, 0), 2);
  ASSERT_EQ(WindowPrint(3, 2, 15, "text"), 0);
  ASSERT_EQ(CreateButton(4, 2, 6, "B", 15, 4, 0), -4);
  // The window uses text store 2 with three lines.
  WindowTable(2, kTextStore) = 2;
  WindowTable(2, kLineCount) = 3;
  ScrollTextOwner(2) = 2;
  // One line more than the line count is filled. Closing clears the three lines counted and leaves
  // the fourth, which shows how far the clearing goes.
  for (int line = 1; line <= 4; ++line) ScrollText(2, line) = "line";
  ButtonTable(3, kOwner) = -2;  // an item hidden by a shrink belongs to the window too
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(ButtonTable(1, kOwner), 1);
  EXPECT_EQ(ButtonLabels(1), "OK");
  for (int item : {2, 3}) {
    EXPECT_EQ(ButtonTable(item, kOwner), 0);
    EXPECT_EQ(ButtonLabels(item), "");
  }
  EXPECT_EQ(ScrollTextOwner(2), -1);
  for (int line = 1; line <= 3; ++line) EXPECT_EQ(ScrollText(2, line), "");
  EXPECT_EQ(ScrollText(2, 4), "line");
  EXPECT_EQ(CreateButton(4, 2, 6, "B", 15, 4, 0), 2);
}

// A negative left edge tells Blankwin to draw a window that already has a slot instead of opening
// a new one. Colours, style and kind then come from the window table and are handed back to the
// caller.
TEST_F(Windows, RedrawModeDrawsTheHiddenWindowAtItsNewPlace) {
  Start();
  Bands();
  const Screen before = Now();
  int left = 10, background = -3, foreground = 14, frameStyle = 2, closeBoxColour = 12, kind = 3;
  ASSERT_EQ(Blankwin(5, left, 10, 30, background, foreground, frameStyle, closeBoxColour, 1, kind),
            1);
  // Taken off the screen the way a move does it.
  WindowTable(1, kLeft) = -WindowTable(1, kLeft);
  EXPECT_EQ(CloseWindow(), 0);
  WindowTable(1, kLeft) = -WindowTable(1, kLeft);
  EXPECT_TRUE(SameScreen(before, Now()));
  EXPECT_EQ(WindowCount, 1);
  EXPECT_EQ(SlotHandle(1), 1);

  // Failing checks leave it hidden and the caller's variables as they were.
  for (int bottom : {25, 24}) {
    left = -20;
    // Zeros for style and kind would be refused when opening a window. Here they show that the
    // values passed in are not used.
    background = foreground = frameStyle = closeBoxColour = kind = 0;
    const int right = bottom == 25 ? 40 : 79;
    // The window has a shadow, so bottom row 25 fails with -2. In the second round row 24 is
    // allowed, and right edge 79 fails with -3.
    EXPECT_EQ(Blankwin(20, left, bottom, right, background, foreground, frameStyle, closeBoxColour,
                       1, kind),
              bottom == 25 ? -2 : -3);
    EXPECT_EQ(left, -20);
    EXPECT_EQ(background, 0);
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(SameScreen(before, Now()));
  }

  left = -21;
  background = foreground = frameStyle = closeBoxColour = kind = 0;
  EXPECT_EQ(Blankwin(8, left, 12, 26, background, foreground, frameStyle, closeBoxColour, 1, kind),
            1);
  EXPECT_EQ(left, 21);
  EXPECT_EQ(background, 3);
  EXPECT_EQ(foreground, 14);
  // The style comes back in the table's negative form, although it was opened with 2.
  EXPECT_EQ(frameStyle, -2);
  EXPECT_EQ(closeBoxColour, 12);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(WindowTable(1, kTop), 8);
  EXPECT_EQ(WindowTable(1, kLeft), 21);
  EXPECT_EQ(WindowTable(1, kCreatedWidth), 21);  // the size it was opened with stays
  // The flags still come from the -3 given at opening; the background returned as 3 does not
  // change them.
  EXPECT_EQ(WindowTable(1, kFlags), 2);
  EXPECT_EQ(WindowCount, 1);
  EXPECT_EQ(HandleCounter, 1);
  // The window now covers rows 8 to 12 and columns 21 to 26. Its shadow falls on the green band
  // alone, so 0x0C is the one shadow colour in the picture.
  EXPECT_TRUE(RegionIs(
      Now(), 7, 20, R"(
░xxxxxxxxxx▓
░▬╞═══╗xxxx▓
░╥    ║xxxx▓
░║    ║xxxx▓
░║    ║xxxx▓
░╚════╝xxxx▓
░xxxxxxxxxx▓
░xxxxxxxxxx▓
)",
      R"(
bggggggggggm
bCEEEEEggggm
bEkkkkEccggm
bEkkkkEccggm
bEkkkkEccggm
bEEEEEEccggm
bggccccccggm
bggggggggggm
)",
      {{'b', 0x1E}, {'g', 0x2C}, {'m', 0x5B}, {'E', 0x3E}, {'C', 0x3C}, {'k', 0x30}, {'c', 0x0C}}));
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_TRUE(SameScreen(before, Now()));
}

// Drawing or saving cells under a visible mouse cursor could store the cursor with the background.
// Each routine must therefore leave the show count where it found it, and the count is checked
// after single calls so that a missing pair is easier to place.
TEST_F(Windows, EveryDrawingRoutineHidesAndShowsTheMouseInPairs) {
  Start(/*mouse=*/true);
  // Pixels counted from zero: x = 80 and y = 32 give column 11, row 5, inside the first window.
  machine->Mouse().MoveTo(10 * 8, 4 * 8);  // over the window
  const pc::MouseState& mouse = machine->Mouse().State();
  Bands();
  const Screen before = Now();
  EXPECT_EQ(Open(3, 5, 10, 40, 1, 15, 1, 15, 1, 2), 1);
  EXPECT_EQ(mouse.showCount, 0);
  EXPECT_EQ(CreateButton(2, 2, 6, "OK", 15, 4, 1), 1);
  EXPECT_EQ(mouse.showCount, 0);
  EXPECT_EQ(WindowPrint(4, 2, 14, "text"), 0);
  EXPECT_EQ(SetWindowTitle("Title", 14, 1), 0);
  DrawButton(1, 0);
  ShowButton(1);
  RedrawWindowTitle(3);
  EXPECT_EQ(mouse.showCount, 0);
  EXPECT_EQ(Open(6, 20, 12, 50, 2, 15), 2);
  NewFocusWindow(1);
  EXPECT_EQ(mouse.showCount, 0);
  EXPECT_EQ(MoveItemFocus(1), 0);
  EXPECT_EQ(mouse.showCount, 0);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(mouse.showCount, 0);
  // The mouse cursor stood over the windows all the time and was never saved with them.
  EXPECT_TRUE(SameScreen(before, Now()));
}

// Window tables that disagree with the window count: opening one more is a fatal error of the
// program, not a window drawn over another.
TEST_F(Windows, NoFreeSlotBelowTheLimitEndsTheProgram) {
  Start(/*mouse=*/false, {.windows = 3, .textWindows = 3});
  ASSERT_EQ(Open(3, 3, 9, 30, 1, 15), 1);
  // A slot that looks taken although no window was opened in it.
  SlotHandle(2) = 7;
  // With slots 2 and 3 marked as taken, the count of one window still passes the limit of three,
  // but the search for a free slot finds nothing.
  SlotHandle(3) = 8;
  const Screen before = Now();
  // Puts the cursor in the top left corner, where the message is expected to appear.
  machine->Vid().State().cursorRow = 0;
  machine->Vid().State().cursorColumn = 0;
  Queue({CharKey('x')});
  try {
    // The end of the program reaches the test as an exception, so a normal return from Open means
    // a failure.
    Open(12, 40, 18, 60, 4, 15);
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(host.TonesOf(800), 1);
  EXPECT_TRUE(host.pending.empty());  // it waited for the key
  const Screen after = Capture(*machine);
  EXPECT_TRUE(RegionIs(after, 1, 1, "cannot find a slot for window in Blankwin", "", {}));
  // Nothing was drawn where the window would have gone.
  EXPECT_EQ(Glyphs(after, 12, 40, 18, 60), Glyphs(before, 12, 40, 18, 60));
}

}  // namespace
}  // namespace kittest
