// Raising windows by re-composing the screen, and moving the item focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using namespace kit;

// A window as the test opened it, to draw it again from scratch.
struct ModelWindow {
  int handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  int background = 0, foreground = 0, frameStyle = 1, closeBoxColour = 0, closeBox = 0, kind = 1;
  std::string text;  // printed at offsets (1, 1)
  int textColour = 0;
};

// The screen as a fresh drawing of `stack` (bottom first) over `base` would leave it.
Screen Render(const Screen& base, const std::vector<ModelWindow>& stack) {
  Screen s = base;
  auto put = [&](int row, int col, int ch, int attr) {
    s.cells[(row - 1) * s.cols + (col - 1)] =
        pc::Word(static_cast<uint8_t>(attr), static_cast<uint8_t>(ch));
  };
  for (const ModelWindow& w : stack) {
    const bool dbl = w.frameStyle == 2;
    const int frame = w.background << 4 | w.foreground;
    for (int row = w.top; row <= w.bottom; ++row) {
      for (int col = w.left; col <= w.right; ++col) {
        const bool topOrBottom = row == w.top || row == w.bottom;
        const bool side = col == w.left || col == w.right;
        int ch = ' ';
        if (topOrBottom && side) {
          ch = row == w.top ? (col == w.left ? (dbl ? 201 : 218) : (dbl ? 187 : 191))
                            : (col == w.left ? (dbl ? 200 : 192) : (dbl ? 188 : 217));
        } else if (topOrBottom) {
          ch = dbl ? 205 : 196;
        } else if (side) {
          ch = dbl ? 186 : 179;
        }
        put(row, col, ch, topOrBottom || side ? frame : w.background << 4);
      }
    }
    for (size_t i = 0; i < w.text.size(); ++i) {
      put(w.top + 1, w.left + 1 + static_cast<int>(i), w.text[i], w.background << 4 | w.textColour);
    }
    if (w.closeBox == 1 && std::abs(w.kind) != 4) {
      put(w.top, w.left, 22, w.background << 4 | w.closeBoxColour);
      put(w.top, w.left + 1, dbl ? 198 : 195, frame);
      put(w.top + 1, w.left, dbl ? 210 : 194, frame);
    }
    if (w.kind > 0) {
      auto darken = [&](int row, int col) { s.cells[(row - 1) * s.cols + (col - 1)] &= 0x0FFF; };
      for (int col = w.left + 2; col <= w.right + 2; ++col) darken(w.bottom + 1, col);
      for (int row = w.top + 1; row <= w.bottom + 1; ++row) {
        darken(row, w.right + 1);
        darken(row, w.right + 2);
      }
    }
  }
  return s;
}

class Raising : public KitTest {
 protected:
  int OpenModel(ModelWindow& w) {
    w.handle = Open(w.top, w.left, w.bottom, w.right, w.background, w.foreground, w.frameStyle,
                    w.closeBoxColour, w.closeBox, w.kind);
    if (w.handle > 0 && !w.text.empty()) WindowPrint(1, 1, w.textColour, w.text);
    return w.handle;
  }
  int SlotOf(const ModelWindow& w) {
    int slot = 0;
    FindSlot(w.handle, slot);
    return slot;
  }
  // Every open window's saved plane holds what the windows below it show over its rectangle.
  ::testing::AssertionResult SavedPlanesHold(const Screen& base,
                                             const std::vector<ModelWindow>& stack) {
    for (size_t i = 0; i < stack.size(); ++i) {
      const Screen below = Render(base, std::vector<ModelWindow>(stack.begin(), stack.begin() + i));
      const int slot = SlotOf(stack[i]);
      int top, left, bottom, right;
      CoveredRect(slot, top, left, bottom, right);
      for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
          if (SavedScreen(col, row, slot) != below.At(row, col)) {
            return ::testing::AssertionFailure()
                   << "window " << stack[i].handle << " saved 0x" << std::hex
                   << SavedScreen(col, row, slot) << " at (" << std::dec << row << ", " << col
                   << "), the windows below show 0x" << std::hex << below.At(row, col);
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

// Three overlapping shadowed windows, A at the bottom and C on top.
std::vector<ModelWindow> ThreeWindows() {
  ModelWindow a{0, 2, 2, 8, 16, 1, 15, 1, 15, 0, 2, "A", 14};
  ModelWindow b{0, 4, 8, 11, 24, 2, 15, 2, 15, 0, 2, "B", 14};
  ModelWindow c{0, 6, 14, 13, 30, 4, 15, 1, 14, 1, 1, "C", 14};
  return {a, b, c};
}

void DotScreen(pc::Pc& machine) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col)
      machine.Vid().SetCell(row - 1, col - 1, pc::Word(0x71, '.'));
  }
}

TEST_F(Raising, TheBottomWindowComesOutOnTopWithItsShadowOverTheOthers) {
  Start();
  DotScreen(*machine);
  const Screen before = Now();
  std::vector<ModelWindow> w = ThreeWindows();
  for (ModelWindow& m : w) ASSERT_GT(OpenModel(m), 0);
  NewFocusWindow(SlotOf(w[0]));
  EXPECT_EQ(CurrentSlot, SlotOf(w[0]));
  EXPECT_EQ(StackOrder(1), SlotOf(w[1]));
  EXPECT_EQ(StackOrder(2), SlotOf(w[2]));
  EXPECT_EQ(StackOrder(3), SlotOf(w[0]));
  EXPECT_TRUE(RegionIs(Now(), 1, 1, R"(
...................................
.┌─────────────┐...................
.│A            │...................
.│             │═══════╗...........
.│             │       ║...........
.│             │─────────────┐.....
.│             │             │.....
.└─────────────┘             │.....
.......║     │               │.....
.......║     │               │.....
.......╚═════│               │.....
.............│               │.....
.............└───────────────┘.....
...................................
...................................
)",
                       R"(
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
aBBBBBBBBBBBBBBBaaaaaaaaaaaaaaaaaaa
aBYbbbbbbbbbbbbBddaaaaaaaaaaaaaaaaa
aBbbbbbbbbbbbbbBffGGGGGGaaaaaaaaaaa
aBbbbbbbbbbbbbbBssgggggGddaaaaaaaaa
aBbbbbbbbbbbbbbBffRRRRRRRRRRRRaaaaa
aBbbbbbbbbbbbbbBssrrrrrrrrrrrRddaaa
aBBBBBBBBBBBBBBBssrrrrrrrrrrrRddaaa
aaaddddfsssssfssssrrrrrrrrrrrRddaaa
aaaaaaaGgggggRrrrrrrrrrrrrrrrRddaaa
aaaaaaaGGGGGGRrrrrrrrrrrrrrrrRddaaa
aaaaaaaaaddddRrrrrrrrrrrrrrrrRddaaa
aaaaaaaaaaaaaRRRRRRRRRRRRRRRRRddaaa
aaaaaaaaaaaaaaadddddddddddddddddaaa
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
)",
                       {{'a', 0x71},
                        {'B', 0x1F},
                        {'b', 0x10},
                        {'Y', 0x1E},
                        {'G', 0x2F},
                        {'g', 0x20},
                        {'R', 0x4F},
                        {'r', 0x40},
                        {'d', 0x01},
                        {'s', 0x00},
                        {'f', 0x0F}}));
  EXPECT_TRUE(SameScreen(Render(before, {w[1], w[2], w[0]}), Now()));

  // Closing A, then C, then B leaves the screen as it was before A was opened.
  for (int i : {0, 2, 1}) {
    EXPECT_EQ(CurrentSlot, SlotOf(w[i]));
    EXPECT_EQ(CloseWindow(), 0);
  }
  EXPECT_TRUE(SameScreen(before, Now()));
}

TEST_F(Raising, RaisingTheTopWindowChangesNothing) {
  Start();
  DotScreen(*machine);
  std::vector<ModelWindow> w = ThreeWindows();
  for (ModelWindow& m : w) ASSERT_GT(OpenModel(m), 0);
  const Screen before = Now();
  const std::vector<uint16_t> saved(&SavedScreen(1, 1, 1), &SavedScreen(1, 1, 1) + 80 * 25 * 3);
  NewFocusWindow(SlotOf(w[2]));
  EXPECT_TRUE(SameScreen(before, Now()));
  EXPECT_EQ(std::vector<uint16_t>(&SavedScreen(1, 1, 1), &SavedScreen(1, 1, 1) + 80 * 25 * 3),
            saved);
  EXPECT_EQ(StackOrder(3), SlotOf(w[2]));
}

TEST_F(Raising, AWindowUnderAShadowComesUpUndarkenedAndTheShadowReturnsWhenItCloses) {
  Start();
  DotScreen(*machine);
  const Screen base = Now();
  ModelWindow lower{0, 5, 5, 10, 20, 1, 15, 1, 15, 0, -1, "", 0};
  ModelWindow upper{0, 1, 1, 4, 18, 2, 15, 1, 15, 0, 2, "", 0};  // its shadow falls on row 5
  ASSERT_GT(OpenModel(lower), 0);
  ASSERT_GT(OpenModel(upper), 0);
  EXPECT_EQ(pc::High(Now().At(5, 10)), 0x0F);  // the lower frame, darkened
  NewFocusWindow(SlotOf(lower));
  EXPECT_EQ(pc::High(Now().At(5, 10)), 0x1F);
  EXPECT_TRUE(SameScreen(Render(base, {upper, lower}), Now()));
  CloseWindow();
  EXPECT_TRUE(SameScreen(Render(base, {upper}), Now()));
  EXPECT_EQ(pc::High(Now().At(5, 10)), 0x01);  // the shadow on the dots beneath
  CloseWindow();
  EXPECT_TRUE(SameScreen(base, Now()));
}

TEST_F(Raising, KindFourWindowsStayWhereTheyAre) {
  Start();
  DotScreen(*machine);
  ModelWindow fixed{0, 3, 3, 9, 30, 1, 15, 1, 15, 0, 4, "", 0};
  ModelWindow other{0, 5, 10, 12, 40, 2, 15, 1, 15, 0, 2, "", 0};
  ASSERT_GT(OpenModel(fixed), 0);
  ASSERT_GT(OpenModel(other), 0);
  const Screen before = Now();
  NewFocusWindow(SlotOf(fixed));
  EXPECT_TRUE(SameScreen(before, Now()));
  EXPECT_EQ(CurrentSlot, SlotOf(other));
  EXPECT_EQ(StackOrder(2), SlotOf(other));
}

TEST_F(Raising, ASlotOutsideTheStackEndsTheProgram) {
  Start();
  ModelWindow w{0, 3, 3, 9, 30, 1, 15, 1, 15, 0, 2, "", 0};
  ASSERT_GT(OpenModel(w), 0);
  Queue({CharKey('x')});
  try {
    NewFocusWindow(5);
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(host.TonesOf(800), 1);
  EXPECT_TRUE(RegionIs(Capture(*machine), 1, 1, R"(
*** FATAL ERROR in NewFocusWindow ***
Window handle passed as parameter was invalid:  5
Hit any key.
)",
                       "", {}));
}

// Random opens, raises and closes over a random screen: after every step the screen is a fresh
// drawing of the windows in their stacking order, every saved plane holds what lies beneath its
// window, and closing everything gives back the first screen.
TEST_F(Raising, RandomStacksAlwaysLookFreshlyDrawnAndCloseBackToTheStart) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Start();
    Screen base;
    base.cells.resize(80 * 25);
    for (uint16_t& cell : base.cells) {
      // Now and then the word FFFFh, which a saved cell can hold like any other.
      cell = pick(0, 19) == 0 ? 0xFFFF : static_cast<uint16_t>(pick(0, 0xFFFF));
    }
    Paint(*machine, base);
    std::vector<ModelWindow> stack;
    const int steps = pick(5, 40);
    for (int step = 0; step < steps; ++step) {
      const int action = pick(0, 9);
      std::string what;
      if (action < 4 && stack.size() < 10) {
        ModelWindow w;
        w.kind = pick(0, 9) == 0 ? (pick(0, 1) ? 4 : -4) : pick(1, 3) * (pick(0, 1) ? 1 : -1);
        const int shadow = w.kind > 0 ? 1 : 0;
        w.top = pick(1, 25 - 2 - shadow);
        w.bottom = pick(w.top + 2, std::min(25 - shadow, w.top + 14));
        w.left = pick(1, 80 - 2 - 2 * shadow);
        w.right = pick(w.left + 2, std::min(80 - 2 * shadow, w.left + 40));
        w.background = pick(0, 15);
        w.foreground = pick(0, 15);
        w.frameStyle = pick(1, 2);
        w.closeBoxColour = pick(0, 15);
        w.closeBox = pick(0, 1);
        w.textColour = pick(0, 15);
        w.text = std::string(static_cast<size_t>(std::min(w.right - w.left - 1, 3)),
                             static_cast<char>('A' + stack.size()));
        ASSERT_GT(OpenModel(w), 0);
        stack.push_back(w);
        what = "open";
      } else if (action < 8 && !stack.empty()) {
        const size_t i = static_cast<size_t>(pick(0, static_cast<int>(stack.size()) - 1));
        NewFocusWindow(SlotOf(stack[i]));
        if (std::abs(stack[i].kind) != 4)
          std::rotate(stack.begin() + i, stack.begin() + i + 1, stack.end());
        ASSERT_EQ(CurrentSlot, SlotOf(stack.back()));
        what = "raise";
      } else if (!stack.empty()) {
        ASSERT_EQ(CurrentSlot, SlotOf(stack.back()));
        ASSERT_EQ(CloseWindow(), 0);
        stack.pop_back();
        what = "close";
      }
      SCOPED_TRACE("step " + std::to_string(step) + " " + what);
      for (size_t i = 0; i < stack.size(); ++i)
        ASSERT_EQ(StackOrder(static_cast<int>(i) + 1), SlotOf(stack[i]));
      ASSERT_TRUE(SameScreen(Render(base, stack), Now()));
      ASSERT_TRUE(SavedPlanesHold(base, stack));
    }
    while (!stack.empty()) {
      ASSERT_EQ(CloseWindow(), 0);
      stack.pop_back();
    }
    ASSERT_TRUE(SameScreen(base, Now()));
    TearDown();
  }
}

// Items of a window, in entry order: 1 button, 2 static text, 3 title, 4 button of width 0,
// 5 a button of another window, 6 button, 7 disabled button, 8 text field.
class ItemFocus : public KitTest {
 protected:
  void SetUp() override {
    Start();
    ASSERT_EQ(Open(2, 2, 14, 50, 1, 15), 1);
    ASSERT_EQ(CreateButton(2, 2, 6, "OK", 15, 4, 1), 1);
    ASSERT_EQ(WindowPrint(4, 2, 15, "text"), 0);
    ASSERT_EQ(SetWindowTitle("Title", 15, 1), 0);
    ASSERT_EQ(CreateButton(6, 2, 0, "", 15, 4, 0), 4);
    ASSERT_EQ(Open(16, 2, 22, 50, 2, 15), 2);
    ASSERT_EQ(CreateButton(2, 2, 6, "THEIRS", 15, 4, 0), 5);
    NewFocusWindow(1);
    ASSERT_EQ(CreateButton(2, 12, 6, "NO", 15, 4, 1), 6);
    ASSERT_EQ(CreateButton(2, 22, 6, "OFF", 15, 4, 0), 7);
    ButtonTable(7, kWidth) = -6;
    int row = 8, col = 2, width = 10;
    ASSERT_EQ(CreateTextField(row, col, width, "field", 0, 7), 8);
  }
  int Focus() { return WindowTable(1, kFocusItem); }
  int FaceAttribute(int item) {
    return pc::High(Now().At(ButtonTable(item, kRow), ButtonTable(item, kColumn)));
  }
};

TEST_F(ItemFocus, ForwardStepsVisitTheEligibleItemsAndFallOffTheEnd) {
  EXPECT_EQ(Focus(), -1);
  EXPECT_EQ(MoveItemFocus(1), 0);
  EXPECT_EQ(Focus(), 1);
  EXPECT_EQ(FaceAttribute(1), 0xF4);  // focus look
  EXPECT_EQ(MoveItemFocus(1), 0);
  EXPECT_EQ(Focus(), 6);
  EXPECT_EQ(FaceAttribute(1), 0x4F);  // back to normal
  EXPECT_EQ(FaceAttribute(6), 0xF4);
  Queue({CharKey('!'), Key("Enter")});
  EXPECT_EQ(MoveItemFocus(1), 13);  // the text field is edited and Enter ends it
  EXPECT_EQ(Focus(), 8);
  EXPECT_EQ(ButtonLabels(8), "!ield");
  EXPECT_EQ(FaceAttribute(6), 0x4F);
  EXPECT_EQ(MoveItemFocus(1), 0);
  EXPECT_EQ(Focus(), -1);  // no wrap
  EXPECT_EQ(MoveItemFocus(1), 0);
  EXPECT_EQ(Focus(), 1);
}

TEST_F(ItemFocus, BackwardStepsStartAtTheLastItem) {
  Queue({Key("Esc")});
  EXPECT_EQ(MoveItemFocus(-1), 27);
  EXPECT_EQ(Focus(), 8);
  EXPECT_EQ(MoveItemFocus(-1), 0);
  EXPECT_EQ(Focus(), 6);
  EXPECT_EQ(MoveItemFocus(-1), 0);
  EXPECT_EQ(Focus(), 1);
  EXPECT_EQ(MoveItemFocus(-1), 0);
  EXPECT_EQ(Focus(), -1);
  EXPECT_EQ(FaceAttribute(1), 0x4F);
  // The other window's button kept its resting look all along.
  EXPECT_EQ(pc::High(Now().At(18, 4)), 0x4F);
}

}  // namespace
}  // namespace kittest
