// Kit start-up: the state it leaves, the mouse set-up, and the fatal limits check.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/kit/kit_support.h"

namespace kittest {
namespace {

using namespace kit;

class StartUp : public KitTest {};

TEST_F(StartUp, LeavesEveryTableEmptyAndBrightBackgroundsOn) {
  Start();
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_EQ(WindowCount, 0);
  EXPECT_EQ(HandleCounter, 0);
  EXPECT_EQ(AboutBoxOpen, 0);
  // The kit writes true as -1. With blink off, the attribute's top bit picks a bright background
  // instead, which is why background colors reach 15 and not 7.
  EXPECT_EQ(BrightBackgrounds, -1);
  EXPECT_EQ(MaxBackColor, 15);
  EXPECT_EQ(MaxForeColor, 15);
  EXPECT_FALSE(machine->Vid().State().blink);
  EXPECT_EQ(ScreenRows, 25);
  EXPECT_EQ(ScreenCols, 80);
  EXPECT_EQ(MouseColScale, 8);
  EXPECT_EQ(MouseRowScale, 8);
  for (int slot = 1; slot <= MaxWindows; ++slot) {
    EXPECT_EQ(SlotHandle(slot), -1);
    EXPECT_EQ(StackOrder(slot), -1);
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int col = 1; col <= ScreenCols; ++col) ASSERT_EQ(CellOwner(col, row, slot), -1);
    }
  }
  for (int item = 1; item <= MaxButtons; ++item) EXPECT_EQ(ButtonTable(item, kOwner), 0);
  for (int store = 1; store <= MaxTextWins; ++store) EXPECT_EQ(ScrollTextOwner(store), -1);
  // The hot-key table holds row 0 alone, which is never searched.
  EXPECT_EQ(HotKeyTable.First(), 0);
  EXPECT_EQ(HotKeyTable.Size1(), 1);
  EXPECT_EQ(HotKeyTable.Size2(), 2);
  EXPECT_EQ(ScrollText.Size1(), 4);
  EXPECT_EQ(ScrollText.Size2(), 200);
  EXPECT_EQ(OutlineSave.First(), 0);
  // Indexes run from 0 to 210, so there is an entry for index 0 and 210 more, enough for an
  // outline around the whole screen.
  EXPECT_EQ(OutlineSave.Size1(), 2 * 25 + 2 * 80 + 1);
  EXPECT_EQ(CheckedText, " [X] ");
  EXPECT_EQ(UncheckedText, " [ ] ");
  EXPECT_EQ(CloseBoxChar, 22);
  EXPECT_EQ(ThumbDragCursorChar, 240);
}

TEST_F(StartUp, SetsUpTheMouseWhenADriverAnswers) {
  Start(/*mouse=*/true);
  EXPECT_EQ(MousePresent, -1);
  const pc::MouseState& m = machine->Mouse().State();
  EXPECT_EQ(m.showCount, 0);  // shown
  EXPECT_EQ(m.minX, 0);
  // The last column starts at pixel (80 - 1) x 8 = 632 and the last row at (25 - 1) x 8 = 192, so
  // the pointer stays on the text screen.
  EXPECT_EQ(m.maxX, 632);
  EXPECT_EQ(m.minY, 0);
  EXPECT_EQ(m.maxY, 192);
  EXPECT_EQ(m.screenMask, 0);
  EXPECT_EQ(m.cursorMask, 0x0F18);
}

TEST_F(StartUp, WorksWithoutAMouse) {
  Start(/*mouse=*/false);
  EXPECT_EQ(MousePresent, 0);
  EXPECT_EQ(machine->Mouse().State().showCount, -1);
}

TEST_F(StartUp, ReadsTheActivePageOffset) {
  pc::Options options;
  machine = std::make_unique<pc::Pc>(host, options);
  platform::Attach(*machine);
  // The BIOS keeps the active page's offset in this word. It is poked before InitWindowKit, which
  // picks it up during set-up.
  machine->PokeWord(0, 0x044E, 0x1000);
  MaxWindows = 10;
  MaxTextWins = 4;
  MaxButtons = 40;
  MaxTextLines = 200;
  InitWindowKit();
  EXPECT_EQ(VideoPageOffset, 0x1000);
  // Row 2 skips 80 cells of two bytes, 160, and column 3 skips two cells, 4, both on top of the
  // page offset.
  EXPECT_EQ(CellOffset(2, 3), 0x1000 + 160 + 4);
}

// Equality is the limit: 4 of 4 passes here, and 4 of 3 ends the program in the next test.
TEST_F(StartUp, AcceptsAsManyTextWindowsAsWindows) {
  Start(false, /*maxWindows=*/4, /*maxTextWins=*/4);
  EXPECT_EQ(ScrollTextOwner.Size1(), 4);
}

TEST_F(StartUp, MoreTextWindowsThanWindowsEndsTheProgram) {
  machine = std::make_unique<pc::Pc>(host, pc::Options{});
  platform::Attach(*machine);
  machine->Vid().State().cursorRow = 0;
  MaxWindows = 3;
  MaxTextWins = 4;
  MaxButtons = 40;
  MaxTextLines = 200;
  try {
    InitWindowKit();
    // Reached only if InitWindowKit returns. The end of the program comes as an exception, which
    // lets the test look at the status and the screen afterwards.
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(host.TonesOf(800), 1);
  const Screen s = Capture(*machine);
  EXPECT_TRUE(RegionIs(s, 1, 1, R"(
******* ERROR ********
 MaxTextWins ( 4 ) must be <= MaxWindows ( 3 )
)",
                       "", {}));
}

}  // namespace
}  // namespace kittest
