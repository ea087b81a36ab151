// The scroll bar under the mouse: arrows with their repeat, track clicks paging towards their
// target line, and the thumb drag.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

// The list used throughout: 100 lines, frame rows 2..13 and columns 10..40, text rows 3..12
// (10 lines shown), the bar in column 40 with its track on rows 3..12.
constexpr int kTop = 2, kBottom = 13, kBar = 40;
constexpr int kLines = 100;

class ScrollBarTest : public MouseKitTest {
 protected:
  void Open(int lines = kLines) { List(kTop, 10, kBottom, kBar, lines); }

  // The first line shown and the track row showing the thumb (0 when none does).
  int First() { return Field(kit::kFirstLine); }
  int ThumbRow() {
    for (int row = kTop + 1; row <= kBottom - 1; ++row) {
      if (Char(row, kBar) == kit::ScrollThumbChar) return row;
    }
    return 0;
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> rows;
    for (int row = kTop + 1; row <= kBottom - 1; ++row) {
      std::string text = Text(row, 12, row, 38);
      text.erase(text.find_last_not_of(" \n") + 1);
      rows.push_back(text);
    }
    return rows;
  }
  static std::vector<std::string> Lines(int first) {
    std::vector<std::string> rows;
    for (int i = first; i < first + 10; ++i) rows.push_back("Line " + std::to_string(i));
    return rows;
  }
};

TEST_F(ScrollBarTest, TrackClicksPageTowardsTheirTargetLineAndStopThere) {
  struct Case {
    const char* name;
    int lines;
    int startFirst;  // first line shown before the click
    int row;         // the track row clicked
    double hold;     // seconds the button stays down
    int first;       // first line shown afterwards
  };
  const std::vector<Case> cases = {
      {"a short click on the last cell moves 9 lines", kLines, 1, 12, 0.03, 10},
      {"held on the last cell it pages to the last page", kLines, 1, 12, 2.0, 91},
      {"held on a middle cell it pages to that cell's line", kLines, 1, 7, 2.0, 36},
      {"a short click above the view moves 9 lines back", kLines, 50, 4, 0.03, 41},
      {"held on the second cell it stops at line 2", kLines, 50, 4, 2.0, 2},
      {"held on the first cell it goes back to line 1", kLines, 50, 3, 2.0, 1},
      // 2.5 lines a cell: the share of row 6 ends exactly on line 7, and the nudge takes the
      // target one line on.
      {"a cell whose share ends on a whole line", 31, 1, 6, 2.0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.lines);
    kit::ScrollTextDown(2, c.startFirst - 1);
    ASSERT_EQ(First(), c.startFirst);
    ClickAt(host.now + 0.05, c.row, kBar, c.hold);
    EXPECT_EQ(Run(c.hold + 0.5), kScriptEnd);
    EXPECT_EQ(First(), c.first);
    EXPECT_EQ(Shown(), Lines(c.first));
    kit::CloseWindow();
  }
}

TEST_F(ScrollBarTest, AHeldTrackPagesEveryTwoTicksAfterAThreeTickPause) {
  Open();
  std::vector<std::pair<double, int>> changes;  // (time, first line shown)
  host.onPoll = [&](pc::Pc&, pc::PollKind) {
    if (kit::CurrentSlot >= 1 && (changes.empty() || changes.back().second != First())) {
      changes.emplace_back(host.now, First());
    }
  };
  ClickAt(host.now + 0.05, kBottom - 1, kBar, 3.0);
  Run(3.5);
  host.onPoll = nullptr;

  std::vector<int> firsts;
  for (const auto& change : changes) firsts.push_back(change.second);
  EXPECT_EQ(firsts, (std::vector<int>{1, 10, 19, 28, 37, 46, 55, 64, 73, 82, 91}));
  ASSERT_EQ(changes.size(), 11u);
  const double firstRepeat = (changes[2].first - changes[1].first) / kTick;
  EXPECT_GE(firstRepeat, 3.0);
  EXPECT_LE(firstRepeat, 4.1);
  for (size_t i = 3; i < changes.size(); ++i) {
    const double gap = (changes[i].first - changes[i - 1].first) / kTick;
    EXPECT_GE(gap, 2.0) << "page " << i;
    EXPECT_LE(gap, 3.1) << "page " << i;
  }
  EXPECT_EQ(ThumbRow(), kBottom - 1);
}

TEST_F(ScrollBarTest, TrackClicksDoNothingWhenTheTextFits) {
  Open(8);
  const std::vector<uint16_t> before = ScreenCells();
  ClickAt(host.now + 0.05, 8, kBar, 0.5);
  EXPECT_EQ(Run(1.0), kScriptEnd);
  EXPECT_EQ(ScreenCells(), before);
}

TEST_F(ScrollBarTest, ArrowsRepeatWhileHeldStillAndNotPastTheEnds) {
  Open();
  const std::vector<uint16_t> before = ScreenCells();
  ClickAt(host.now + 0.05, kTop, kBar, 0.5);  // the up arrow, line 1 shown
  EXPECT_EQ(Run(1.0), kScriptEnd);
  EXPECT_EQ(ScreenCells(), before);

  // Held on the down arrow, then moved off it with the button still down.
  int lineWhenMoved = 0;
  const double t = host.now + 0.05;
  MoveAt(t, kBottom, kBar);
  PressAt(t + 0.01, 0);
  host.At(t + 0.4, [&](pc::Pc&) { lineWhenMoved = Field(kit::kCurrentLine); });
  MoveAt(t + 0.4, kBottom, kBar - 1);
  ReleaseAt(t + 0.8, 0);
  EXPECT_EQ(Run(1.2), kScriptEnd);
  EXPECT_GT(lineWhenMoved, 2);
  EXPECT_EQ(Field(kit::kCurrentLine), lineWhenMoved);
}

TEST_F(ScrollBarTest, TheThumbIsDraggedAsTheMouseCursorAndTheListFollowsOnRelease) {
  struct Case {
    const char* name;
    int releaseRow;  // where the mouse is taken (the drag keeps it on the track)
    int first;
  };
  const std::vector<Case> cases = {
      {"released on its own row", 3, 1},   {"released one row lower", 4, 2},
      {"released on a middle row", 7, 36}, {"released on the last track row", 12, 91},
      {"taken below the bar", 20, 91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    ASSERT_EQ(ThumbRow(), 3);
    pc::MouseState during;
    int thumbCellDuring = 0;
    const double t = host.now + 0.05;
    MoveAt(t, 3, kBar);
    PressAt(t + 0.01, 0);
    MoveAt(t + 0.1, c.releaseRow, kBar);
    host.At(t + 0.15, [&](pc::Pc& m) {
      during = m.Mouse().State();
      thumbCellDuring = m.Vid().Cell(2, kBar - 1);
    });
    ReleaseAt(t + 0.2, 0);
    EXPECT_EQ(Run(0.6), kScriptEnd);

    // While dragged: the mouse kept on the track, the cursor shaped as the thumb, the thumb's
    // cell showing the bare track.
    EXPECT_EQ(during.minX, (kBar - 1) * 8);
    EXPECT_EQ(during.maxX, (kBar - 1) * 8);
    EXPECT_EQ(during.minY, kTop * 8);
    EXPECT_EQ(during.maxY, (kBottom - 2) * 8);
    EXPECT_EQ(during.screenMask, 0xF000);
    EXPECT_EQ(during.cursorMask, 14 * 256 + kit::ThumbDragCursorChar);
    // (With the mouse still on it, the cell shows the thumb-shaped cursor.)
    EXPECT_EQ(thumbCellDuring & 0xFF,
              c.releaseRow == 3 ? kit::ThumbDragCursorChar : kit::ScrollTrackChar);

    const int releasedOn = std::min(c.releaseRow, kBottom - 1);
    EXPECT_EQ(First(), c.first);
    EXPECT_EQ(Shown(), Lines(c.first));
    EXPECT_EQ(ThumbRow(), releasedOn);
    EXPECT_EQ(Attr(releasedOn, kBar), 0x1E);  // yellow on blue
    const pc::MouseState& after = machine->Mouse().State();
    EXPECT_EQ(after.minX, 0);
    EXPECT_EQ(after.maxX, 79 * 8);
    EXPECT_EQ(after.minY, 0);
    EXPECT_EQ(after.maxY, 24 * 8);
    EXPECT_EQ(after.screenMask, kit::MouseScreenMask);
    EXPECT_EQ(after.cursorMask, kit::MouseCursorMask);
    kit::CloseWindow();
  }
}

}  // namespace
}  // namespace kittest
