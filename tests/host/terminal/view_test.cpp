// The rows of the text screen a short terminal shows, and the rows the program wrote.
#include "host/terminal/view.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/support.h"

namespace host::terminal {
namespace {

TEST(RowView, FollowsByWholeRowsAsLittleAsItCan) {
  struct Step {
    int first, last;  // what is followed
    int top;          // the view's top row after it
  };
  struct Case {
    const char* what;
    int rows;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a row in view does not move it", 24, {{0, 0, 0}, {12, 12, 0}, {23, 23, 0}}},
      {"the last row moves it one down, the first back", 24, {{24, 24, 1}, {3, 3, 1}, {0, 0, 0}}},
      {"rows that fit come into view together", 20, {{18, 22, 3}, {2, 6, 2}, {5, 21, 2}}},
      {"rows that do not fit: the last of them", 20, {{0, 24, 5}, {0, 19, 0}, {3, 24, 5}}},
      {"a whole terminal never moves", 25, {{24, 24, 0}, {0, 24, 0}}},
      {"rows out of the screen are its edges", 20, {{30, 40, 5}, {-3, -1, 0}}},
  };
  for (const Case& c : cases) {
    RowView view;
    view.SetRows(c.rows);
    for (const Step& s : c.steps) {
      view.Follow(s.first, s.last);
      EXPECT_EQ(view.Top(), s.top) << c.what << ": rows " << s.first << ".." << s.last;
      EXPECT_EQ(view.RowsAbove(), view.Top() > 0);
      EXPECT_EQ(view.RowsBelow(), view.Top() + view.Rows() < 25);
    }
  }
}

TEST(RowView, PagesByHandAndKeepsWhatItFollowsOverAResize) {
  RowView view;
  view.SetRows(20);
  EXPECT_FALSE(view.Page(-1)) << "already at the top";
  EXPECT_TRUE(view.Page(1));
  EXPECT_EQ(view.Top(), 5);
  EXPECT_FALSE(view.Page(1));
  EXPECT_TRUE(view.Page(-1));
  EXPECT_EQ(view.Top(), 0);

  view.Follow(22, 22);
  EXPECT_EQ(view.Top(), 3);
  view.SetRows(30);  // larger than the screen: all of it
  EXPECT_EQ(view.Rows(), 25);
  EXPECT_EQ(view.Top(), 0);
  EXPECT_FALSE(view.Page(1));
  view.SetRows(21);  // smaller again: the row followed last is still in view
  EXPECT_EQ(view.Top(), 2);
}

TEST(WriteWatch, TellsTheRowsWrittenSinceTheLastLookButNotTheMouseCursor) {
  testsupport::VirtualHost host(testsupport::VirtualHost::Clock::Still);
  pc::Pc machine(host, pc::Options{});
  WriteWatch watch;
  machine.Vid().SetCell(0, 0, 0x0720);
  EXPECT_FALSE(watch.Look(machine)) << "a blank screen is no writing";
  machine.Vid().SetCell(7, 3, 0x1F41);
  machine.Vid().SetCell(4, 79, 0x1F42);
  EXPECT_EQ(watch.Look(machine), std::make_pair(4, 7));
  EXPECT_FALSE(watch.Look(machine)) << "nothing new";
  machine.Vid().SetCell(7, 3, 0x1F41);  // the same word again
  EXPECT_FALSE(watch.Look(machine));

  // The mouse cursor drawn into row 20 and moved to row 2.
  pc::Regs r{};
  r.ax = 0;
  machine.Interrupt(0x33, r);
  r.ax = 4;
  r.cx = 80;
  r.dx = 160;
  machine.Interrupt(0x33, r);
  r.ax = 1;
  machine.Interrupt(0x33, r);
  ASSERT_TRUE(machine.Mouse().State().drawn);
  EXPECT_FALSE(watch.Look(machine));
  r.ax = 4;
  r.dx = 16;
  machine.Interrupt(0x33, r);
  EXPECT_FALSE(watch.Look(machine));

  watch.Clear();  // a new text screen: what is on it counts from blank
  EXPECT_EQ(watch.Look(machine), std::make_pair(4, 7));
}

}  // namespace
}  // namespace host::terminal
