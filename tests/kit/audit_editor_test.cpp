// Line editor paths the everyday keys rarely reach: the caret in the last cell of a scrolling
// field, buffers that shrink and grow again, scrolling back near the start, and the about box
// when no window can be opened for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/kit/kit_support.h"

namespace kittest {
namespace {

using namespace kit;

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters

struct EditorPath {
  const char* what;
  bool scrolling;
  int width;
  std::string text;
  int first;  // view position to start from; 0 keeps the one given at creation
  std::vector<Input> keys;
  std::string label;
  int firstAfter;
  std::string shown;
  int tones;
};

// The field lies at row 4, column 5 of a window whose frame starts at (2, 2).
class EditorPaths : public KitTest {
 protected:
  std::string Shown(int width) {
    std::string out = Glyphs(Now(), 4, 5, 4, 5 + width - 1);
    out.pop_back();  // the line end
    return out;
  }
};

TEST_F(EditorPaths, RareKeyPathsKeepTextViewAndCaretTogether) {
  const Input enter = Key("Enter");
  // clang-format off
  const EditorPath cases[] = {
    // what; scrolling; width; text; view from; keys; label; view after; shown; error tones
    {"insert in the last cell of a scrolling field moves the view one right", true, 5,
     "abcdefgh", 0, {Key("End"), Key("Ins"), Char('X'), enter}, "abcdefghX", 6, "fghX ", 0},
    {"a second insert there keeps the caret in the last cell", true, 5,
     "abcdefgh", 0, {Key("End"), Key("Ins"), Char('X'), Char('Y'), enter}, "abcdefghXY", 7,
     "ghXY ", 0},
    {"delete shortens the buffer, so right stops at its new end", true, 5,
     "abcdefgh", 0, {Key("Del"), Key("End"), Key("Right"), enter}, "bcdefgh", 4, "efgh ", 1},
    {"backspace near the start scrolls back only to the first character", true, 10,
     kAlphabet, 3, {Key("Ins"), Key("Backspace"), enter}, "acdefghijklmnopqrstuvwxyz0123", 1,
     "acdefghijk", 0},
    {"left near the start scrolls back only to the first character", true, 10,
     kAlphabet, 2, {Key("Left"), Char('Z'), enter}, "Zbcdefghijklmnopqrstuvwxyz0123", 1,
     "Zbcdefghij", 0},
    {"ctrl-end in a scrolled view keeps the text before the caret", true, 10,
     kAlphabet, 11, {Key("Right"), Key("CtrlEnd"), enter}, "abcdefghijk", 11, "k         ", 0},
    {"typing after ctrl-end in a scrolled view grows the text again", true, 10,
     kAlphabet, 11, {Key("Right"), Key("CtrlEnd"), Char('Q'), Char('R'), enter}, "abcdefghijkQR",
     11, "kQR       ", 0},
    {"overwrite past the end of the text leaves a blank between", false, 6,
     "ab", 0, {Key("Right"), Key("Right"), Key("Right"), Char('Z'), enter}, "ab Z", 1, "ab Z  ",
     0},
    {"insert past the end of the text leaves a blank between", false, 6,
     "ab", 0, {Key("Right"), Key("Right"), Key("Right"), Key("Ins"), Char('Z'), enter}, "ab Z", 1,
     "ab Z  ", 0},
    {"overwrite backspace blanks the character and keeps the rest in place", false, 6,
     "abcd", 0, {Key("Right"), Key("Right"), Key("Backspace"), enter}, "a cd", 1, "a cd  ", 0},
    {"ctrl-end on the first character empties the field", false, 6,
     "abc", 0, {Key("CtrlEnd"), enter}, "", 1, "      ", 0},
  };
  // clang-format on
  for (const EditorPath& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_EQ(Open(2, 2, 12, 70, 1, 15), 1);
    int row = c.scrolling ? -2 : 2, col = 3, width = c.width;
    const int item = CreateTextField(row, col, width, c.text, 14, 0);
    ASSERT_EQ(item, 1);
    if (c.first > 0) {
      ButtonTable(item, kFirstShown) = c.first;
      RedrawTextField(item);
    }
    Script(c.keys);
    EXPECT_EQ(EditTextField(item), 13);
    EXPECT_EQ(ButtonLabels(item), c.label);
    EXPECT_EQ(ButtonTable(item, kFirstShown), c.firstAfter);
    EXPECT_EQ(Shown(c.width), c.shown);
    EXPECT_EQ(host.TonesOf(1000), c.tones);
    EXPECT_TRUE(host.script.empty());
  }
}

TEST_F(EditorPaths, AnAboutBoxThatCannotOpenLeavesNothingBehind) {
  Start(/*mouse=*/false, /*maxWindows=*/1, /*maxTextWins=*/1);
  ASSERT_EQ(Open(2, 2, 12, 70, 1, 15), 1);
  const Screen before = Now();
  ShowAboutBox();  // no slot is left: no window and no wait for an event
  EXPECT_EQ(AboutBoxOpen, 0);
  EXPECT_EQ(WindowCount, 1);
  EXPECT_EQ(CurrentSlot, 1);
  EXPECT_TRUE(SameScreen(before, Now()));
}

}  // namespace
}  // namespace kittest
