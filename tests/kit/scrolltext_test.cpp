// Scroll-text windows: opening, the thumb, moving the current line and the view, refreshing,
// re-laying out, and the failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

// The list window used throughout: frame rows 2..11, columns 10..30 (a track of 8 cells), text
// rows 4..9 (6 rows), columns 12..28; white frame on blue, yellow lines.
constexpr int kTop = 2, kLeft = 10, kBottom = 11, kRight = 30;
// Screen positions of the text area. OpenScrollWindow takes the area as offsets from the frame's
// top left corner, so the 2, 2, 7, 18 passed in Open become rows 2 + 2 = 4 to 2 + 7 = 9 and
// columns 10 + 2 = 12 to 10 + 18 = 28. Change both together.
constexpr int kTextTop = 4, kTextLeft = 12, kTextBottom = 9, kTextRight = 28;
constexpr int kRows = kTextBottom - kTextTop + 1;
constexpr int kBlue = 1, kWhite = 15, kYellow = 14;
// An attribute is background * 16 + foreground: 1 * 16 + 14 = 0x1E here, and 14 * 16 + 1 = 0xE1
// for the reversed bar below.
constexpr int kOrdinary = kBlue * 16 + kYellow;  // yellow on blue
constexpr int kReverse = kYellow * 16 + kBlue;   // blue on yellow

// Returns count + 1 elements, so that line i of the list sits at index i, as the kit counts lines
// from 1.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines(1);  // element 0 unused
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

class ScrollTextTest : public KitTest {
 protected:
  ScrollTextTest() { Start(); }
  // Gives back the result of OpenScrollWindow: a handle of at least 1, or a negative failure code.
  // A negative frameStyle opens the window without a scroll bar.
  int Open(const kit::LineArray& lines, int frameStyle = 1, int kind = 1) {
    return kit::OpenScrollWindow(kTop, kLeft, kBottom, kRight, kBlue, kWhite, frameStyle, kYellow,
                                 lines, 2, 2, 7, 18, 1, kind);
  }
  // Takes a vector whose element 0 is a filler and hands it on with lower bound 1, the bound the
  // kit insists on.
  int Open(const std::vector<std::string>& lines, int frameStyle = 1, int kind = 1) {
    return Open(kit::OneBased(lines), frameStyle, kind);
  }

  // The text of each text row, trailing blanks dropped.
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (int row = kTextTop; row <= kTextBottom; ++row) {
      std::string text = Row(row, kTextLeft, kTextRight);
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
      // is erased and the row compares equal to "".
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }

  // The reversed cells of the text area as (row, text); row 0 when there are none.
  std::pair<int, std::string> Bar() const {
    // The bar is found by its colour alone and covers just the line's own text, so an empty
    // current line gives {0, ""}, the same as no bar at all.
    std::pair<int, std::string> bar{0, ""};
    for (int row = kTextTop; row <= kTextBottom; ++row) {
      for (int column = kTextLeft; column <= kTextRight; ++column) {
        if (Attr(row, column) != kReverse) continue;
        // Row -1 matches no real row, so a bar left behind by an earlier move fails the caller's
        // comparison.
        if (bar.first != 0 && bar.first != row) return {-1, "bars on several rows"};
        bar.first = row;
        bar.second += static_cast<char>(Char(row, column));
      }
    }
    return bar;
  }

  // The cells of the track showing the thumb.
  std::vector<int> ThumbCells() const {
    // Cells count from 0 below the up arrow: cell 0 is screen row 3, and cell 7 is row 10. Call
    // this only for a window with a scroll bar, as a plain frame character in the column fails the
    // check below.
    std::vector<int> cells;
    for (int cell = 0; cell < kBottom - kTop - 1; ++cell) {
      const int ch = Char(kTop + 1 + cell, kRight);
      if (ch == kit::ScrollThumbChar) {
        cells.push_back(cell);
      } else {
        EXPECT_EQ(ch, kit::ScrollTrackChar) << "track cell " << cell;
      }
    }
    return cells;
  }

  // The screen agrees with the window's fields: the lines from the first shown one, the bar on
  // the current line.
  void ExpectConsistentView() const {
    // Needs a current line that is not empty: with an empty one Bar() reports row 0, which cannot
    // equal the current row.
    const int first = Field(kit::kFirstLine), current = Field(kit::kCurrentLine);
    const int count = Field(kit::kLineCount);
    EXPECT_EQ(Field(kit::kCurrentRow), kTextTop + current - first);
    std::vector<std::string> expected;
    for (int row = 0; row < kRows; ++row) {
      const int line = first + row;
      // Rows past the last line must be blank, which shows up text left over from a longer list or
      // an earlier view.
      expected.push_back(line <= count ? kit::ScrollText(Field(kit::kTextStore), line) : "");
    }
    EXPECT_EQ(Shown(), expected);
    const auto bar = Bar();
    EXPECT_EQ(bar.first, Field(kit::kCurrentRow));
    EXPECT_EQ(bar.second, kit::ScrollText(Field(kit::kTextStore), current));
  }

  // A fresh machine and kit, for each row of a table.
  void Restart() { Start(); }
};

TEST_F(ScrollTextTest, OpensWithFrameBarLinesAndTheFirstLineCurrent) {
  const int handle = Open(Numbered(8));
  ASSERT_GE(handle, 1);
  EXPECT_TRUE(SameScreen(R"(▬├─────────────────┤↑
┬                   ■
│ Line 1            ▒
│ Line 2            ▒
│ Line 3            ▒
│ Line 4            ▒
│ Line 5            ▒
│ Line 6            ▒
│                   ▒
└──────────────────┤↓
)",
                         Text(kTop, kLeft, kBottom, kRight)));
  EXPECT_EQ(Bar(), (std::pair<int, std::string>{kTextTop, "Line 1"}));
  EXPECT_EQ(Attr(kTextTop + 1, kTextLeft), kOrdinary);
  EXPECT_EQ(Attr(kTop, kRight), kOrdinary);                // the arrows in the text colour
  EXPECT_EQ(Attr(kTop + 2, kRight), kBlue * 16 + kWhite);  // the track in the frame colour
  EXPECT_EQ(Field(kit::kFrameStyle), 1);
  EXPECT_EQ(Field(kit::kLineCount), 8);
  const int store = Field(kit::kTextStore);
  // The store records the slot of the window using it, and the window's kTextStore field points
  // back at the store.
  EXPECT_EQ(kit::ScrollTextOwner(store), kit::CurrentSlot);
  EXPECT_EQ(kit::ScrollText(store, 8), "Line 8");
}

TEST_F(ScrollTextTest, WithoutScrollBarTheFrameStaysWhole) {
  ASSERT_GE(Open(Numbered(8), -2), 1);
  // The sign is kept in the field; the frame is drawn in style 2, with the double line where the
  // bar would be.
  EXPECT_EQ(Field(kit::kFrameStyle), -2);
  EXPECT_EQ(Char(kTop, kRight), 187);  // 187: double top-right corner
  EXPECT_EQ(Char(kTop + 1, kRight), 186);
  EXPECT_EQ(Char(kBottom, kRight), 188);
}

TEST_F(ScrollTextTest, ThumbCellsFollowTheView) {
  // 20 lines in 6 rows with a track of 8 cells: 13 / 6 lines per middle cell.
  EXPECT_FLOAT_EQ(kit::LinesPerTrackCell(20, 6, 8), 13.0f / 6.0f);
  // The first view has cell 0 to itself and the last view, 20 - 6 + 1 = 15, has cell 7. The 13
  // views between share six cells: view 4 gives (4 - 2) / 2.17 = 0.92, still cell 1, while view 5
  // gives 1.38 and so cell 2.
  const std::vector<std::pair<int, int>> known = {{1, 0}, {2, 1}, {3, 1}, {4, 1},
                                                  {5, 2}, {6, 2}, {15, 7}};
  for (const auto& [first, cell] : known) {
    EXPECT_EQ(kit::ThumbCell(first, 20, 6, 8), cell) << "first shown line " << first;
  }

  ASSERT_GE(Open(Numbered(20)), 1);
  // An ASSERT in here leaves only the lambda, not the test; it keeps cells[0] from being read when
  // no thumb was found.
  auto expectThumb = [&](int first) {
    ASSERT_EQ(Field(kit::kFirstLine), first);
    const auto cells = ThumbCells();
    ASSERT_EQ(cells.size(), 1u) << "first shown line " << first;
    // Views without an entry in the table are still checked for showing exactly one thumb.
    for (const auto& [f, cell] : known) {
      if (f == first) {
        EXPECT_EQ(cells[0], cell) << "first shown line " << first;
      }
    }
    ExpectConsistentView();
  };
  expectThumb(1);
  int lastCell = 0;
  for (int first = 2; first <= 15; ++first) {
    // Mode 2 with a count of 1 moves the view by a single line, so each of the 15 views is visited
    // in turn.
    kit::ScrollTextDown(2, 1);
    expectThumb(first);
    // While scrolling down the thumb may rest on a cell for several views but must not jump back.
    EXPECT_GE(ThumbCells()[0], lastCell);
    lastCell = ThumbCells()[0];
  }
  // The way back up must give the same cells for the same views, so the thumb depends on the view
  // and not on the direction.
  for (int first = 14; first >= 1; --first) {
    kit::ScrollTextUp(2, 1);
    expectThumb(first);
  }
}

struct MoveCase {
  const char* name;
  int lines;
  int frameStyle;                           // negative: no scroll bar
  std::vector<std::pair<char, int>> moves;  // 'D' down / 'U' up with mode; count per mode
  int current, first;
  int thumbCell;  // -1: no thumb on the track
};

// The count the event loop passes for each mode: one line, a page (rows - 1), the end.
int CountFor(int mode) {
  return mode == 2 ? kRows - 1 : 1;
}

TEST_F(ScrollTextTest, MovesKeepTheViewAndTheScreenInStep) {
  const std::vector<MoveCase> cases = {
      {"page down in a list that fits", 6, 1, {{'D', 1}, {'D', 1}, {'D', 2}}, 6, 1, -1},
      {"page down in a shorter list", 4, 1, {{'D', 1}, {'D', 1}, {'D', 2}}, 4, 1, -1},
      {"end without a bar stops at the last row", 10, -1, {{'D', 3}}, 6, 1, -1},
      {"down without a bar never scrolls", 10, -1, {{'D', 3}, {'D', 1}, {'D', 1}}, 6, 1, -1},
      {"page down without a bar", 10, -1, {{'D', 2}, {'D', 2}}, 6, 1, -1},
      {"home without a bar", 10, -1, {{'D', 3}, {'U', 3}}, 1, 1, -1},
      {"down past the last row scrolls one line",
       20,
       1,
       {{'D', 1}, {'D', 1}, {'D', 1}, {'D', 1}, {'D', 1}, {'D', 1}},
       7,
       2,
       1},
      {"page down moves the view a page", 20, 1, {{'D', 2}}, 6, 6, 2},
      {"end shows the last page", 20, 1, {{'D', 3}}, 20, 15, 7},
      {"page down at the end goes to the last line",
       20,
       1,
       {{'D', 3}, {'U', 1}, {'D', 2}},
       20,
       15,
       7},
      {"page up from the end", 20, 1, {{'D', 3}, {'U', 2}}, 15, 10, 4},
      {"home from the end", 20, 1, {{'D', 3}, {'U', 3}}, 1, 1, 0},
      {"up above the first row scrolls",
       20,
       1,
       {{'D', 3}, {'U', 1}, {'U', 1}, {'U', 1}, {'U', 1}, {'U', 1}, {'U', 1}},
       14,
       14,
       6},
      {"home with the view at the top moves only the bar",
       20,
       1,
       {{'D', 1}, {'D', 1}, {'U', 3}},
       1,
       1,
       0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_GE(Open(Numbered(c.lines), c.frameStyle), 1);
    for (const auto& [direction, mode] : c.moves) {
      if (direction == 'D') {
        kit::ScrollTextDown(mode, CountFor(mode));
      } else {
        kit::ScrollTextUp(mode, CountFor(mode));
      }
      // Checked after each move, so a screen that goes wrong midway is caught even if a later move
      // would repaint it.
      ExpectConsistentView();
    }
    EXPECT_EQ(Field(kit::kCurrentLine), c.current);
    EXPECT_EQ(Field(kit::kFirstLine), c.first);
    // Without a bar the column holds frame characters, which ThumbCells would report as errors.
    if (c.frameStyle > 0) {
      EXPECT_EQ(ThumbCells(), c.thumbCell < 0 ? std::vector<int>{} : std::vector<int>{c.thumbCell});
    }
  }
}

TEST_F(ScrollTextTest, MovingTheViewShiftsTheAreaInsteadOfRepainting) {
  ASSERT_GE(Open(Numbered(20)), 1);
  // A mark in the text area beyond the line texts: only a shift of the area moves it.
  auto mark = [&](int row) { return Char(row, kTextRight) == '#'; };
  machine->Mem().Write16(
      pc::Memory::Linear(pc::kTextSegment,
                         static_cast<uint16_t>(((6 - 1) * 80 + kTextRight - 1) * 2)),
      0x1E00 | '#');
  kit::ScrollTextDown(2, 1);
  EXPECT_TRUE(mark(5));
  EXPECT_FALSE(mark(6));
  // The mark is now on row 4, the top text row; one more step down would push it out of the area,
  // so the test turns back here.
  kit::ScrollTextDown(2, 1);
  EXPECT_TRUE(mark(4));
  kit::ScrollTextUp(2, 1);
  EXPECT_TRUE(mark(5));
  EXPECT_FALSE(mark(4));
}

TEST_F(ScrollTextTest, LongListsAreCutWithANote) {
  std::vector<std::string> lines = Numbered(250);
  ASSERT_GE(Open(lines), 1);
  const int store = Field(kit::kTextStore);
  EXPECT_EQ(Field(kit::kLineCount), 200);
  EXPECT_EQ(kit::ScrollText(store, 199), "Line 199");
  EXPECT_EQ(kit::ScrollText(store, 200), "(Incomplete List)");
  // The note goes into the store alone; the caller's own array is unchanged.
  EXPECT_EQ(lines[200], "Line 200");
  kit::ScrollTextDown(3, 1);
  EXPECT_EQ(Bar(), (std::pair<int, std::string>{kTextBottom, "(Incomplete List)"}));
  // 200 - 6 + 1 = 195 is the first line of the last page.
  EXPECT_EQ(Shown().front(), "Line 195");
}

TEST_F(ScrollTextTest, EmptyEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // element 0 unused
    int count;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"all empty: one empty line", {"", "", "", ""}, 1, {"", "", "", "", "", ""}},
      {"no entries at all", {""}, 1, {"", "", "", "", "", ""}},
      {"inner kept, trailing dropped", {"", "a", "", "b", "", ""}, 3, {"a", "", "b", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_GE(Open(c.lines), 1);
    EXPECT_EQ(Field(kit::kLineCount), c.count);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Field(kit::kCurrentLine), 1);
    // The list without entries has only the unused element 0, so lines[1] must not be read there.
    EXPECT_EQ(Bar().second, c.lines.size() > 1 ? c.lines[1] : "");
    EXPECT_TRUE(ThumbCells().empty());
  }
}

TEST_F(ScrollTextTest, RefreshReplacesLinesAndErasesTheOldThumb) {
  struct Case {
    int newLines;
    std::vector<int> thumb;
  };
  // Three lines fit in the window, so no thumb may remain; ten do not, so the thumb returns to
  // cell 0 for view 1.
  for (const Case& c : {Case{3, {}}, Case{10, {0}}}) {
    SCOPED_TRACE(c.newLines);
    Restart();
    ASSERT_GE(Open(Numbered(20)), 1);
    // View 10 puts the thumb on cell 4, away from its new place. If the refresh failed to erase
    // it, ThumbCells would list cell 4 as well.
    kit::ScrollTextDown(2, 9);  // the view at line 10, the thumb in the middle
    ASSERT_EQ(Field(kit::kFirstLine), 10);
    std::vector<std::string> lines(1);
    for (int i = 1; i <= c.newLines; ++i) lines.push_back("New " + std::to_string(i));
    kit::RefreshScrollText(lines);
    EXPECT_EQ(Field(kit::kLineCount), c.newLines);
    EXPECT_EQ(Field(kit::kFirstLine), 1);
    EXPECT_EQ(Field(kit::kCurrentLine), 1);
    ExpectConsistentView();
    EXPECT_EQ(ThumbCells(), c.thumb);
    const int store = Field(kit::kTextStore);
    // Entries beyond the new count must be emptied, or the old lines would linger in the store.
    for (int i = c.newLines + 1; i <= 20; ++i) EXPECT_EQ(kit::ScrollText(store, i), "");
  }
}

TEST_F(ScrollTextTest, RelayoutKeepsTheViewAtTheEnd) {
  ASSERT_GE(Open(Numbered(20)), 1);
  kit::ScrollTextDown(3, 1);
  // The lines already stored stay in use, so this array only fills the parameter; the zero colours
  // passed below are likewise not applied.
  const std::vector<std::string> dummy = {"", ""};
  // Four rows taller: the text area grows to rows 4..13.
  const int result = kit::OpenScrollWindow(kTop, -kLeft, kBottom + 4, kRight, 0, 0, 0, 0, dummy, 2,
                                           2, 11, 18, 1, 0);
  EXPECT_EQ(result, kit::HandleCounter);
  // Ten rows now show 20 - 10 + 1 = 11 as the first line of the last page. Keeping the old view,
  // 15, would leave four blank rows at the bottom.
  EXPECT_EQ(Field(kit::kFirstLine), 11);
  EXPECT_EQ(Field(kit::kCurrentLine), 20);
  EXPECT_EQ(Field(kit::kCurrentRow), 13);
  EXPECT_EQ(Char(kBottom + 3, kRight), kit::ScrollThumbChar);  // the last track cell
  EXPECT_EQ(Row(13, kTextLeft, kTextLeft + 6), "Line 20");
  EXPECT_EQ(Row(4, kTextLeft, kTextLeft + 6), "Line 11");
  EXPECT_EQ(Field(kit::kBackground), kBlue);  // the window keeps its own colours
  EXPECT_EQ(Attr(4, kTextLeft), kOrdinary);
}

TEST_F(ScrollTextTest, OpenFailures) {
  struct Case {
    const char* name;
    int kind;
    int textTop, textLeft, textBottom, textRight;
    int result;
    int windowsLeftOpen;
  };
  // Offsets run from 0 to 9 down and 0 to 20 across, with the frame on the outer ones, so the area
  // must lie within 1..8 and 1..19. A bad kind is refused before a window opens; a bad area is
  // found only afterwards, and that window stays open for the caller to close.
  const std::vector<Case> cases = {
      {"kind 4", 4, 2, 2, 7, 18, -12, 0},
      {"kind 0", 0, 2, 2, 7, 18, -12, 0},
      {"kind -4", -4, 2, 2, 7, 18, -12, 0},
      {"text area on the top frame row", 1, 0, 2, 7, 18, -10, 1},
      {"text area on the right frame column", 1, 2, 2, 7, 20, -10, 1},
      {"text area on the bottom frame row", -1, 2, 2, 9, 18, -10, 1},
      {"empty text area", 1, 5, 2, 4, 18, -10, 1},
      {"a window Blankwin refuses", 1, 2, 2, 7, 18, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // The row expecting -2 gets a bottom row that Blankwin refuses; the others keep the usual
    // frame, so that only the tested argument is wrong.
    const int bottom = c.result == -2 ? 25 : kBottom;
    const int result =
        kit::OpenScrollWindow(kTop, kLeft, bottom, kRight, kBlue, kWhite, 1, kYellow, Numbered(3),
                              c.textTop, c.textLeft, c.textBottom, c.textRight, 1, c.kind);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(kit::WindowCount, c.windowsLeftOpen);
    if (c.windowsLeftOpen > 0) {
      // -1 marks a window that has no scroll text, though it is open and can be closed as usual.
      EXPECT_EQ(Field(kit::kFirstLine), -1);
      EXPECT_EQ(kit::CloseWindow(), 0);
    }
    // A failed open must not hold on to a store, or repeated failures would use them all up.
    for (int t = 1; t <= kit::MaxTextWins; ++t) EXPECT_EQ(kit::ScrollTextOwner(t), -1);
  }
}

TEST_F(ScrollTextTest, AllStoresInUse) {
  for (int i = 0; i < kit::MaxTextWins; ++i) ASSERT_GE(Open(Numbered(3)), 1);
  EXPECT_EQ(Open(Numbered(3)), -11);
  // The window is opened before a store is looked for, so the failed call leaves one more window
  // than there are stores.
  EXPECT_EQ(kit::WindowCount, kit::MaxTextWins + 1);
  EXPECT_EQ(Field(kit::kFirstLine), -1);
  // Closing a list gives its store back.
  EXPECT_EQ(kit::CloseWindow(), 0);
  EXPECT_EQ(kit::CloseWindow(), 0);
  EXPECT_GE(Open(Numbered(3)), 1);
}

TEST_F(ScrollTextTest, CallerErrorsEndTheProgramWithAScreen) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::vector<std::string> screen;
  };
  // Being static, it can be used in the lambdas below without a capture.
  static const std::vector<std::string> four = {"a", "b", "c", "d"};
  const std::vector<Case> cases = {
      {"open with lower bound 0",
       [this] {
         Open(kit::LineArray{four, 0});
       },
       {"", "***** ERROR ********", "LBOUND of text array passed to OpenScrollWindow MUST be 1.",
        "Actual LBOUND was:  0", "Change the DIM statement where array is defined.", ""}},
      {"refresh with lower bound 2",
       [this] {
         Open(Numbered(3));
         kit::RefreshScrollText(kit::LineArray{four, 2});
       },
       {"", "***** ERROR ********", "LBOUND of text array passed to RefreshScrollText MUST be 1.",
        "Actual LBOUND was:  2", "Change the DIM statement where array is defined.", ""}},
      {"refresh in a window without scroll text",
       [] {
         int left = 5, background = 1, foreground = 15, style = 1, box = 15, kind = 1;
         kit::Blankwin(3, left, 10, 40, background, foreground, style, box, 0, kind);
         kit::RefreshScrollText(Numbered(3));
       },
       {"", "***** ERROR ********", "RefreshScrollText was called",
        "and the current window with focus had no scrollable text.",
        "Logic error in calling program.", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    try {
      // The kit ends the program by throwing ProgramEnd, so reaching the next line means the error
      // was not noticed.
      c.call();
      ADD_FAILURE() << "the program went on";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.status, 1);
    }
    std::vector<std::string> rows;
    // Compares as many rows from the top as the case lists, including the blank ones before and
    // after the message.
    for (int row = 1; row <= static_cast<int>(c.screen.size()); ++row) {
      std::string text = Row(row, 1, 80);
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    EXPECT_EQ(rows, c.screen);
    // This cell is blank, so the check shows that the colours cover the screen's background and
    // not just the message text.
    EXPECT_EQ(Attr(1, 1), 1 * 16 + 15);  // bright white on blue
  }
}

}  // namespace
}  // namespace kittest
