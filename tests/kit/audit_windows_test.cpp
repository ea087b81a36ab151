// Window tables that disagree with the window count: opening one more is a fatal error of the
// program, not a window drawn over another.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/kit/kit_support.h"

namespace kittest {
namespace {

using namespace kit;

class CorruptTables : public KitTest {};

TEST_F(CorruptTables, NoFreeSlotBelowTheLimitEndsTheProgram) {
  Start(/*mouse=*/false, /*maxWindows=*/3, /*maxTextWins=*/3);
  ASSERT_EQ(Open(3, 3, 9, 30, 1, 15), 1);
  // A slot that looks taken although no window was opened in it.
  SlotHandle(2) = 7;
  SlotHandle(3) = 8;
  const Screen before = Now();
  machine->Vid().State().cursorRow = 0;
  machine->Vid().State().cursorColumn = 0;
  Script({Char('x')});
  try {
    Open(12, 40, 18, 60, 4, 15);
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(host.TonesOf(800), 1);
  EXPECT_TRUE(host.script.empty());  // it waited for the key
  const Screen after = Capture(*machine);
  EXPECT_TRUE(RegionIs(after, 1, 1, "cannot find a slot for window in Blankwin", "", {}));
  // Nothing was drawn where the window would have gone.
  EXPECT_EQ(Glyphs(after, 12, 40, 18, 60), Glyphs(before, 12, 40, 18, 60));
}

}  // namespace
}  // namespace kittest
