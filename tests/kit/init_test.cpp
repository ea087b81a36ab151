// Kit start-up: what a program can rely on once InitWindowKit has run, and the fatal limits
// check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "pc/bios_data.h"
#include "pc/pc.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using namespace kit;

class StartUp : public KitTest {
 protected:
  // A list window of three lines in the given rows.
  static int OpenList(int top) {
    return OpenScrollWindow(top, 1, top + 4, 20, 1, 15, 1, 14, {"", "a", "b", "c"}, 1, 1, 3, 18, 0,
                            -1);
  }
};

TEST_F(StartUp, NoWindowIsOpenAndTheFirstGetsHandleOne) {
  Start();
  int slot = 0;
  EXPECT_EQ(FindSlot(1, slot), 0);
  EXPECT_EQ(CloseWindow(), 1);
  int event = TimeoutRequest;
  EXPECT_EQ(WaitForEvent(event), -1);  // no current window
  EXPECT_EQ(event, TimeoutRequest);
  EXPECT_EQ(Open(3, 3, 9, 30, 1, 15), 1);
  EXPECT_EQ(FindSlot(1, slot), -1);
  EXPECT_EQ(slot, 1);
}

TEST_F(StartUp, EveryTableHasRoomForItsLimit) {
  Start(/*mouse=*/false, {.windows = 4, .textWindows = 4, .buttons = 5, .textLines = 3});
  for (int i = 0; i < 4; ++i) ASSERT_EQ(OpenList(1 + 5 * i), i + 1) << "list " << i + 1;
  EXPECT_EQ(Open(3, 40, 9, 60, 1, 15), -1);  // no slot left
  for (int i = 0; i < 5; ++i) ASSERT_GE(CreateButton(1, 2 + 2 * i, 1, "", 15, 1, 0), 1);
  EXPECT_EQ(CreateButton(1, 14, 1, "", 15, 1, 0), -4);  // no item left
  EXPECT_EQ(ScrollText(4, 3), "c");
}

TEST_F(StartUp, BrightBackgroundsAreOnAndAcceptedForWindows) {
  Start();
  EXPECT_FALSE(machine->Vid().State().blink);
  ASSERT_EQ(Open(3, 3, 9, 30, /*background=*/15, /*foreground=*/0), 1);
  EXPECT_EQ(Attr(5, 5), 0xF0);
  EXPECT_EQ(Open(3, 3, 9, 30, /*background=*/16, 0), -4);
}

TEST_F(StartUp, NoKeyIsAHotKey) {
  Start();
  Open(3, 3, 9, 30, 1, 15);
  Queue({CharKey('x'), Scan(68), Key("Ctrl+B"), Key("F1"), CharKey(' ')});
  int event = TimeoutRequest;
  WaitForEvent(event);
  EXPECT_TRUE(host.pending.empty());
  EXPECT_EQ(event, TimeoutRequest);
}

TEST_F(StartUp, TheMouseCursorIsAWhiteArrowThatReachesEveryCell) {
  Start(/*mouse=*/true);
  EXPECT_EQ(MousePresent, -1);
  const pc::MouseState& m = machine->Mouse().State();
  const Screen s = Capture(*machine);
  EXPECT_EQ(s.At(MouseRow(m.y), MouseColumn(m.x)), 0x0F18);  // character 24 white on black
  machine->Mouse().MoveTo(10000, 10000);
  EXPECT_EQ(MouseRow(m.y), 25);
  EXPECT_EQ(MouseColumn(m.x), 80);
  machine->Mouse().MoveTo(-5, -5);
  EXPECT_EQ(MouseRow(m.y), 1);
  EXPECT_EQ(MouseColumn(m.x), 1);
}

TEST_F(StartUp, WithoutAMouseTheKeyboardAloneWorks) {
  Start(/*mouse=*/false);
  EXPECT_EQ(MousePresent, 0);
  EXPECT_FALSE(machine->Mouse().CursorShown());
  Open(3, 3, 9, 30, 1, 15);
  Queue({Key("Esc")});
  int event = 0;
  EXPECT_EQ(WaitForEvent(event), 1);
  EXPECT_EQ(event, EventCancel);
}

TEST_F(StartUp, WindowsAreDrawnAndShadowedOnTheActivePage) {
  StartMachine();
  machine->PokeWord(0, pc::bios::kPageOffset, 0x1000);
  testsupport::StartKit();
  const auto address = [](int row, int column) {
    return pc::Memory::Linear(pc::kTextSegment,
                              static_cast<uint16_t>(0x1000 + (row - 1) * 160 + (column - 1) * 2));
  };
  const auto word = [this](uint32_t at) { return machine->Mem().Read16(at); };
  for (int column = 1; column <= 80; ++column) machine->Mem().Write16(address(10, column), 0x4778);
  const uint16_t pageZero = word(pc::Memory::Linear(pc::kTextSegment, 9 * 160 + 18));
  ASSERT_EQ(Open(2, 3, 9, 30, 1, 15), 1);
  EXPECT_EQ(word(address(2, 3)) & 0xFF, 218);  // the frame's top-left corner
  EXPECT_EQ(word(address(10, 10)), 0x0778);    // the shadow below the frame
  EXPECT_EQ(word(pc::Memory::Linear(pc::kTextSegment, 9 * 160 + 18)), pageZero);
  CloseWindow();
  EXPECT_EQ(word(address(10, 10)), 0x4778);
}

TEST_F(StartUp, StartingAgainForgetsEveryWindowItemAndList) {
  Start(/*mouse=*/false, {.windows = 3, .textWindows = 2, .buttons = 2});
  Open(3, 3, 9, 30, 1, 15);
  CreateButton(2, 2, 4, "OK", 15, 1, 0);
  CreateButton(2, 8, 4, "No", 15, 1, 0);
  OpenList(10);
  OpenList(16);
  AboutBoxOpen = -1;  // as when a run ends while the about box is shown
  testsupport::StartKit(3, 2, 2);
  EXPECT_EQ(CloseWindow(), 1);
  EXPECT_EQ(OpenList(1), 1);
  EXPECT_EQ(OpenList(6), 2);
  EXPECT_GE(CreateButton(2, 2, 4, "A", 15, 1, 0), 1);
  EXPECT_GE(CreateButton(2, 8, 4, "B", 15, 1, 0), 1);
  EXPECT_EQ(Open(12, 40, 18, 60, 1, 15), 3);
  CloseWindow();
  int shown = 0;
  Queue({Call([&] { shown = WindowCount; }), Key("Esc")});
  ShowAboutBox();
  EXPECT_EQ(shown, 3);  // the about box opens again
}

TEST_F(StartUp, AsManyTextWindowsAsWindowsAreAccepted) {
  Start(/*mouse=*/false, {.windows = 2, .textWindows = 2});
  EXPECT_EQ(OpenList(1), 1);
  EXPECT_EQ(OpenList(6), 2);
}

TEST_F(StartUp, MoreTextWindowsThanWindowsEndsTheProgram) {
  StartMachine();
  machine->Vid().State().cursorRow = 0;
  try {
    testsupport::StartKit(/*maxWindows=*/3, /*maxTextWins=*/4);
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(host.TonesOf(800), 1);
  EXPECT_TRUE(RegionIs(Capture(*machine), 1, 1, R"(
******* ERROR ********
 MaxTextWins ( 4 ) must be <= MaxWindows ( 3 )
)",
                       "", {}));
}

}  // namespace
}  // namespace kittest
