// A line that fills its row exactly: the line end after it moves on by one row only.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using testsupport::AttachedMachine;
using testsupport::ScreenRow;

TEST(ConsoleFullRow, FullRowThenLineEndMovesOnOneRow) {
  struct Case {
    int row;          // where the full row is printed
    int nextRow;      // where the following text lands
    int scrolledRow;  // where the full row is to be seen afterwards
  };
  for (const Case& c : {Case{1, 2, 1}, Case{12, 13, 12}, Case{24, 25, 24}, Case{25, 25, 24}}) {
    AttachedMachine m;
    Console::Clear();
    Console::Locate(c.row, 1);
    Console::PrintLine(std::string(80, 'x'));
    EXPECT_EQ(Console::CursorRow(), c.nextRow) << c.row;
    EXPECT_EQ(Console::CursorColumn(), 1) << c.row;
    Console::Print("next");
    EXPECT_EQ(ScreenRow(m.pc, c.scrolledRow), std::string(80, 'x')) << c.row;
    EXPECT_EQ(ScreenRow(m.pc, c.nextRow), "next") << c.row;
  }
}

TEST(ConsoleFullRow, LineEndAfterAFullRowStillCountsWhenTheCursorMovedAway) {
  AttachedMachine m;
  Console::Clear();
  Console::Print(std::string(80, 'x'));  // the cursor wraps to row 2
  Console::Locate(5, 3);
  Console::PrintLine();
  EXPECT_EQ(Console::CursorRow(), 6);
  // Two line ends in a row after a full row leave one empty row.
  Console::Locate(10, 1);
  Console::Print(std::string(80, 'y'));
  Console::PrintLine();
  Console::PrintLine();
  Console::Print("z");
  EXPECT_EQ(ScreenRow(m.pc, 11), "");
  EXPECT_EQ(ScreenRow(m.pc, 12), "z");
}

}  // namespace
