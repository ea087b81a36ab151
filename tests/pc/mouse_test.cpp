// The INT 33h driver: reset, the show/hide counter, status and press information with their
// host polls, movement limits and the software text cursor in text memory.
#include <gtest/gtest.h>

#include <vector>

#include "tests/pc/pc_support.h"

namespace pctest {
namespace {

using pc::PollKind;

class MouseTest : public ::testing::Test {
 protected:
  MouseTest() : machine(host, {}) {}
  pc::MouseDriver& driver() { return machine.Mouse(); }
  uint16_t CellAt(int x, int y) { return machine.Vid().Cell(y / 8, x / 8); }

  VirtualHost host{kStill};
  pc::Pc machine;
};

TEST_F(MouseTest, ResetAnswersAndRestoresDefaults) {
  Mouse(machine, 0x07, 0, 100, 200);
  Mouse(machine, 0x0A, 0, 0x0000, 0x0F18);
  Mouse(machine, 0x01);
  driver().Press(1);
  const pc::Regs r = Mouse(machine, 0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  const pc::MouseState& s = driver().State();
  EXPECT_EQ(s.showCount, -1);
  EXPECT_FALSE(s.drawn);
  EXPECT_EQ(s.x, 320);
  EXPECT_EQ(s.y, 100);
  EXPECT_EQ(s.minX, 0);
  EXPECT_EQ(s.maxX, 639);
  EXPECT_EQ(s.minY, 0);
  EXPECT_EQ(s.maxY, 199);
  EXPECT_EQ(s.screenMask, 0x77FF);
  EXPECT_EQ(s.cursorMask, 0x7700);
  EXPECT_EQ(Mouse(machine, 0x05, 1).bx, 0);  // press counts start again
}

TEST_F(MouseTest, ShowHideCounter) {
  Mouse(machine, 0x00);
  EXPECT_FALSE(driver().CursorShown());
  Mouse(machine, 0x01);
  EXPECT_TRUE(driver().CursorShown());
  Mouse(machine, 0x01);  // a show never raises the counter above 0...
  Mouse(machine, 0x02);  // ...so one hide hides again
  EXPECT_FALSE(driver().CursorShown());
  Mouse(machine, 0x02);
  Mouse(machine, 0x01);  // two hides need two shows
  EXPECT_FALSE(driver().CursorShown());
  Mouse(machine, 0x01);
  EXPECT_TRUE(driver().CursorShown());
  EXPECT_EQ(driver().State().showCount, 0);
}

TEST_F(MouseTest, TextCursorIsDrawnWithTheMasksAndRestored) {
  Mouse(machine, 0x00);
  machine.Vid().SetCell(12, 40, 0x1E41);  // under the centred mouse
  machine.Vid().SetCell(0, 0, 0x2F42);
  Mouse(machine, 0x0A, 0, 0x0000, 0x0F18);
  EXPECT_EQ(machine.Vid().Cell(12, 40), 0x1E41);  // hidden: nothing drawn yet
  Mouse(machine, 0x01);
  EXPECT_EQ(machine.Vid().Cell(12, 40), 0x0F18);

  driver().MoveTo(3, 7);  // anywhere inside cell (0, 0)
  EXPECT_EQ(machine.Vid().Cell(12, 40), 0x1E41);
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x0F18);

  // The default masks keep the character and invert the colours.
  Mouse(machine, 0x0A, 0, 0x77FF, 0x7700);
  EXPECT_EQ(machine.Vid().Cell(0, 0), (0x2F42 & 0x77FF) ^ 0x7700);

  Mouse(machine, 0x02);
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x2F42);
  driver().MoveTo(80, 80);  // moving while hidden draws nothing
  EXPECT_EQ(machine.Vid().Cell(10, 10), 0x0720);
  EXPECT_EQ(machine.Vid().Cell(0, 0), 0x2F42);
}

TEST_F(MouseTest, CursorStaysOutOfGraphicsAndClearedText) {
  Mouse(machine, 0x00);
  Mouse(machine, 0x01);
  machine.Vid().SetCell(12, 40, 0x1E41);
  driver().MoveTo(320, 100);
  Mouse(machine, 0x04, 0, 8, 8);  // redrawn over the new cell, the old one restored
  EXPECT_EQ(machine.Vid().Cell(12, 40), 0x1E41);
  Video(machine, 0x0013);
  EXPECT_FALSE(driver().State().drawn);
  std::vector<uint8_t> text(4000), after(4000);
  machine.Mem().ReadBlock(pc::Memory::Linear(pc::kTextSegment, 0), text);
  driver().MoveTo(16, 16);
  Mouse(machine, 0x02);
  Mouse(machine, 0x01);
  machine.Mem().ReadBlock(pc::Memory::Linear(pc::kTextSegment, 0), after);
  EXPECT_EQ(after, text);
  Video(machine, 0x0003);  // back in text mode the shown cursor returns
  EXPECT_EQ(machine.Vid().Cell(2, 2), (0x0720 & 0x77FF) ^ 0x7700);
}

TEST_F(MouseTest, LimitsClampThePosition) {
  Mouse(machine, 0x00);
  Mouse(machine, 0x07, 0, 0, 632);
  Mouse(machine, 0x08, 0, 192, 0);  // reversed bounds are taken in order
  EXPECT_EQ(driver().State().minY, 0);
  EXPECT_EQ(driver().State().maxY, 192);
  const struct {
    int x, y, wantX, wantY;
  } moves[] = {{700, 300, 632, 192}, {-5, -1, 0, 0}, {320, 96, 320, 96}};
  for (const auto& m : moves) {
    driver().MoveTo(m.x, m.y);
    const pc::Regs r = Mouse(machine, 0x03);
    EXPECT_EQ(r.cx, m.wantX);
    EXPECT_EQ(r.dx, m.wantY);
  }
  Mouse(machine, 0x07, 0, 400, 500);  // new limits pull the mouse inside at once
  EXPECT_EQ(Mouse(machine, 0x03).cx, 400);
}

TEST_F(MouseTest, PressInformationCountsAndClearsPerButton) {
  Mouse(machine, 0x00);
  driver().MoveTo(16, 8);
  driver().Press(0);
  driver().Release(0);
  driver().MoveTo(40, 24);
  driver().Press(0);
  driver().Press(1);
  driver().MoveTo(200, 100);

  pc::Regs r = Mouse(machine, 0x05, 0);
  EXPECT_EQ(r.ax, 3);  // left and right are down now
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 40);  // where the last left press happened
  EXPECT_EQ(r.dx, 24);
  EXPECT_EQ(host.PollCount(PollKind::MouseButtons), 0);

  r = Mouse(machine, 0x05, 0);  // the count was cleared by the request
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(host.PollCount(PollKind::MouseButtons), 1);  // nothing to report: the host may deliver

  r = Mouse(machine, 0x05, 1);  // the right button's count is its own
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 40);
  r = Mouse(machine, 0x05, 2);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(host.PollCount(PollKind::MouseButtons), 2);
}

TEST_F(MouseTest, StatusPollsOnlyWhenNothingChanged) {
  Mouse(machine, 0x00);
  // A host that presses the left button when polled: the answer of the polling call is the
  // one computed before the poll, the next call sees the press.
  Mouse(machine, 0x03);
  host.onPoll = [](pc::Pc& m, PollKind kind) {
    if (kind == PollKind::Mouse) m.Mouse().Press(0);
  };
  const int before = host.PollCount(PollKind::Mouse);
  pc::Regs r = Mouse(machine, 0x03);  // nothing changed since the last status
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(host.PollCount(PollKind::Mouse), before + 1);
  r = Mouse(machine, 0x03);  // the press came in: answered without a poll
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(host.PollCount(PollKind::Mouse), before + 1);
  host.onPoll = nullptr;
  driver().MoveTo(10, 10);
  r = Mouse(machine, 0x03);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(host.PollCount(PollKind::Mouse), before + 1);
  Mouse(machine, 0x03);
  EXPECT_EQ(host.PollCount(PollKind::Mouse), before + 2);
}

}  // namespace
}  // namespace pctest
