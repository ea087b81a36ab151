// Push buttons, window text and titles: looks, codes and item entries.
#include <gtest/gtest.h>

#include <string>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using namespace kit;

class Items : public KitTest {
 protected:
  void SetUp() override {
    Start();
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col)
        machine->Vid().SetCell(row - 1, col - 1, pc::Word(0x07, '.'));
    }
  }
};

TEST_F(Items, ButtonWithItsThreeDimensionalShadow) {
  ASSERT_EQ(Open(16, 1, 23, 31, 4, 15, 1, 15, 0, 2), 1);
  EXPECT_EQ(CreateButton(4, 4, 7, "RETRY", 15, 3, 1), 1);
  EXPECT_TRUE(RegionIs(Now(), 19, 1, R"(
│             
│    RETRY ▄  
│    ▀▀▀▀▀▀▀  
│             
)",
                       R"(
Wrrrrrrrrrrrrr
Wrrrcccccccrrr
Wrrrrrrrrrrrrr
Wrrrrrrrrrrrrr
)",
                       {{'W', 0x4F}, {'r', 0x40}, {'c', 0x3F}}));
  for (int col = 5; col <= 11; ++col) EXPECT_EQ(pc::High(Now().At(20, col)), 0x3F);
  EXPECT_EQ(pc::Low(Now().At(20, 6)), 'R');
  EXPECT_EQ(ButtonTable(1, kRow), 20);
  EXPECT_EQ(ButtonTable(1, kColumn), 5);
  EXPECT_EQ(ButtonTable(1, kItemKind), kPushButton);
  EXPECT_EQ(ButtonTable(1, kRowOffset), 4);
  EXPECT_EQ(ButtonTable(1, kColumnOffset), 4);
}

TEST_F(Items, FocusLookSwapsTheFaceColoursAndLeavesTheShadow) {
  ASSERT_EQ(Open(16, 1, 23, 31, 4, 15, 1, 15, 0, 2), 1);
  ASSERT_EQ(CreateButton(4, 4, 7, "RETRY", 15, 3, 1), 1);
  const Screen resting = Now();
  DrawButton(1, 0);
  for (int col = 5; col <= 11; ++col) EXPECT_EQ(pc::High(Now().At(20, col)), 0xF3) << col;
  EXPECT_EQ(pc::Low(Now().At(20, 6)), 'R');
  EXPECT_EQ(Now().At(20, 12), resting.At(20, 12));
  DrawButton(1, 1);
  EXPECT_TRUE(SameScreen(resting, Now()));
}

TEST_F(Items, LabelsAreCentredWithTruncatingDivision) {
  ASSERT_EQ(Open(2, 2, 12, 40, 1, 15), 1);
  const struct {
    int width;
    const char* label;
    const char* face;
  } cases[] = {{6, "OK", "  OK  "}, {7, "OK", "  OK   "}, {4, "OK", " OK "},
               {5, "NO!", " NO! "}, {2, "OK", "OK"},      {3, "", "   "}};
  int row = 1;
  for (const auto& c : cases) {
    ASSERT_GT(CreateButton(row, 2, c.width, c.label, 0, 7, 0), 0) << c.label;
    EXPECT_TRUE(RegionIs(Now(), 2 + row, 4, std::string("\n") + c.face + "\n", "", {}))
        << c.width << " " << c.label;
    ++row;
  }
}

TEST_F(Items, DisabledButtonsShowABlankBarAndIgnoreTheFaceLooks) {
  ASSERT_EQ(Open(2, 2, 12, 40, 1, 15), 1);
  ASSERT_EQ(CreateButton(2, 2, 6, "OK", 15, 4, 1), 1);
  ButtonTable(1, kWidth) = -6;
  ShowButton(1);
  EXPECT_TRUE(RegionIs(Now(), 4, 4, "\n      ▄\n ▀▀▀▀▀▀\n", "\nRRRRRRk\nbkkkkkk\n",
                       {{'R', 0x4F}, {'k', 0x10}, {'b', 0x10}}));
  const Screen bar = Now();
  DrawButton(1, 0);
  EXPECT_TRUE(SameScreen(bar, Now()));
  // A hidden item (negative owner) is not drawn at all.
  ButtonTable(1, kWidth) = 6;
  ButtonTable(1, kOwner) = -1;
  ShowButton(1);
  DrawButton(1, 0);
  EXPECT_TRUE(SameScreen(bar, Now()));
}

struct ButtonCase {
  const char* what;
  int rowOffset, columnOffset, width;
  const char* label;
  int foreground, background, style;
  int result;
};

TEST_F(Items, CreateButtonChecksInOrderAndCreatesNothingOnAnError) {
  // The window's frame: rows 5..12, columns 10..30.
  const ButtonCase cases[] = {
      {"label as long as the width", 2, 2, 5, "RETRY", 15, 3, 1, 1},
      {"label one longer", 2, 2, 4, "RETRY", 15, 3, 1, -3},
      {"label checked before colours", 2, 2, 4, "RETRY", 16, 16, 1, -3},
      {"foreground too bright", 2, 2, 6, "OK", 16, 3, 1, -5},
      {"foreground negative", 2, 2, 6, "OK", -1, 3, 1, -5},
      {"background too bright", 2, 2, 6, "OK", 15, 16, 1, -6},
      {"background checked before style", 2, 2, 6, "OK", 15, 16, 2, -6},
      {"style two", 2, 2, 6, "OK", 15, 3, 2, -7},
      {"style negative", 2, 2, 6, "OK", 15, 3, -1, -7},
      {"style checked before the place", -1, 2, 6, "OK", 15, 3, 2, -7},
      {"above the frame", -1, 2, 6, "OK", 15, 3, 0, -1},
      {"on the top frame row", 0, 2, 6, "OK", 15, 3, 0, 1},
      {"flat on the bottom frame row", 7, 2, 6, "OK", 15, 3, 0, 1},
      {"shadow below the frame", 7, 2, 6, "OK", 15, 3, 1, -1},
      {"on the left frame column", 2, 0, 6, "OK", 15, 3, 0, 1},
      {"left of the frame", 2, -1, 6, "OK", 15, 3, 0, -1},
      {"flat up to the right frame column", 2, 15, 6, "OK", 15, 3, 0, 1},
      {"shadow beyond the right frame column", 2, 15, 6, "OK", 15, 3, 1, -1},
      {"beyond the right frame column", 2, 16, 6, "OK", 15, 3, 0, -1},
  };
  for (const ButtonCase& c : cases) {
    Start(false, {.buttons = 2});
    ASSERT_EQ(Open(5, 10, 12, 30, 1, 15), 1);
    const Screen before = Now();
    EXPECT_EQ(CreateButton(c.rowOffset, c.columnOffset, c.width, c.label, c.foreground,
                           c.background, c.style),
              c.result)
        << c.what;
    if (c.result < 0) {
      EXPECT_TRUE(SameScreen(before, Now())) << c.what;
      EXPECT_EQ(ButtonTable(1, kOwner), 0) << c.what;
    }
  }
  // With every entry in use.
  Start(false, {.buttons = 2});
  ASSERT_EQ(Open(5, 10, 12, 30, 1, 15), 1);
  ASSERT_EQ(CreateButton(1, 1, 4, "A", 15, 3, 0), 1);
  ASSERT_EQ(SetWindowTitle("T", 15, 1), 0);
  EXPECT_EQ(CreateButton(3, 1, 4, "B", 15, 3, 0), -4);
  EXPECT_EQ(WindowPrint(3, 1, 15, "B"), -4);
  EXPECT_EQ(SetWindowTitle("T", 15, 1), 4);
  int row = 3, col = 2, width = 4;
  EXPECT_EQ(CreateTextField(row, col, width, "B", 15, 3), -4);
}

TEST_F(Items, WindowPrintChecksThePlaceThenTheColour) {
  const struct {
    const char* what;
    int rowOffset, columnOffset, foreground;
    std::string text;
    int result;
  } cases[] = {
      {"on the top frame row", 0, 2, 15, "title-like", 0},
      {"on the bottom frame row", 7, 2, 15, "x", 0},
      {"below the frame", 8, 2, 15, "x", -1},
      {"above the frame", -1, 2, 15, "x", -1},
      {"left of the frame", 2, -1, 15, "x", -1},
      {"up to the right frame column", 2, 2, 15, std::string(19, 'x'), 0},
      {"one beyond the right frame column", 2, 2, 15, std::string(20, 'x'), -1},
      {"place checked before the colour", 8, 2, 16, "x", -1},
      {"foreground too bright", 2, 2, 16, "x", -3},
  };
  for (const auto& c : cases) {
    Start();
    ASSERT_EQ(Open(5, 10, 12, 30, 1, 15), 1);
    const Screen before = Now();
    EXPECT_EQ(WindowPrint(c.rowOffset, c.columnOffset, c.foreground, c.text), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_TRUE(SameScreen(before, Now())) << c.what;
      EXPECT_EQ(ButtonTable(1, kOwner), 0) << c.what;
    } else {
      const Screen s = Now();
      EXPECT_EQ(pc::Low(s.At(5 + c.rowOffset, 12)), static_cast<uint8_t>(c.text[0])) << c.what;
      EXPECT_EQ(pc::High(s.At(5 + c.rowOffset, 12)), 0x10 | c.foreground) << c.what;
      EXPECT_EQ(ButtonTable(1, kItemKind), kStaticText);
      EXPECT_EQ(ButtonTable(1, kWidth), static_cast<int>(c.text.size()));
      EXPECT_EQ(ButtonTable(1, kItemBackground), 1);
    }
  }
}

TEST_F(Items, TitlesAreCentredBetweenTheJoinsAndCutToTheRoom) {
  const struct {
    const char* what;
    int right;  // the window starts in column 2
    int style;
    const char* title;
    const char* topRow;
  } cases[] = {
      {"short title, single frame", 21, 1, "Hello", "┌─────┤Hello├──────┐"},
      {"short title, double frame", 21, 2, "Hello", "╔═════╡Hello╞══════╗"},
      {"title cut to the room", 21, 1, "A very long window title", "┌─┤A very long wi├─┐"},
      {"empty title", 13, 1, "", "┌────┤├────┐"},
      {"window seven wide: one character", 8, 1, "Title", "┌─┤T├─┐"},
      {"window six wide: nothing", 7, 1, "Title", "┌────┐"},
  };
  for (const auto& c : cases) {
    Start();
    ASSERT_EQ(Open(3, 2, 8, c.right, 1, 15, c.style), 1);
    EXPECT_EQ(SetWindowTitle(c.title, 14, 4), 0) << c.what;
    EXPECT_TRUE(RegionIs(Now(), 3, 2, std::string("\n") + c.topRow + "\n", "", {})) << c.what;
    EXPECT_EQ(ButtonTable(1, kOwner), 1) << c.what;  // recorded even when nothing was drawn
    EXPECT_EQ(ButtonTable(1, kRow), -1);
    EXPECT_EQ(ButtonTable(1, kItemKind), kStaticText);
    EXPECT_EQ(ButtonTable(1, kRowOffset), -1);
  }
  // The joins in the window's colours, the text in the title's.
  Start();
  ASSERT_EQ(Open(3, 2, 8, 21, 1, 15), 1);
  ASSERT_EQ(SetWindowTitle("Hello", 14, 4), 0);
  EXPECT_TRUE(RegionIs(Now(), 3, 2, "\n┌─────┤Hello├──────┐\n", "\nWWWWWWWTTTTTWWWWWWWW\n",
                       {{'W', 0x1F}, {'T', 0x4E}}));
}

TEST_F(Items, TitleErrorsComeInTheirOrder) {
  const struct {
    int foreground, background, result;
  } cases[] = {{15, 16, 2}, {16, 16, 2}, {16, 1, 3}, {-1, 1, 3}, {15, -1, 2}, {0, 15, 0}};
  for (const auto& c : cases) {
    Start();
    ASSERT_EQ(Open(3, 2, 8, 21, 1, 15), 1);
    const Screen before = Now();
    EXPECT_EQ(SetWindowTitle("Hello", c.foreground, c.background), c.result)
        << c.foreground << " on " << c.background;
    if (c.result != 0) {
      EXPECT_TRUE(SameScreen(before, Now()));
      EXPECT_EQ(ButtonTable(1, kOwner), 0);
    }
  }
}

TEST_F(Items, RedrawWindowTitleDrawsOverTheCurrentFrame) {
  int left = 2, background = 1, foreground = 15, style = 1, closeBoxColour = 15, kind = 2;
  ASSERT_EQ(Blankwin(3, left, 8, 21, background, foreground, style, closeBoxColour, 0, kind), 1);
  ASSERT_EQ(SetWindowTitle("Hello", 14, 4), 0);
  // Off the screen and back, wider, as a resize does it; the frame has no title now.
  WindowTable(1, kLeft) = -2;
  CloseWindow();
  WindowTable(1, kLeft) = 2;
  left = -2;
  ASSERT_EQ(Blankwin(3, left, 8, 31, background, foreground, style, closeBoxColour, 0, kind), 1);
  EXPECT_TRUE(RegionIs(Now(), 3, 2, "\n┌────────────────────────────┐\n", "", {}));
  RedrawWindowTitle(1);
  EXPECT_TRUE(RegionIs(Now(), 3, 2, "\n┌──────────┤Hello├───────────┐\n", "", {}));
}

}  // namespace
}  // namespace kittest
