// The register-block interrupt call, memory words and blocks, and the video, mouse and timer
// wrappers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using testsupport::AttachedMachine;
using testsupport::EndStatus;
using testsupport::ScreenMatches;
using testsupport::TempDir;

bool SameBlock(const RegisterBlock& a, const RegisterBlock& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.bp == b.bp &&
         a.si == b.si && a.di == b.di && a.flags == b.flags && a.ds == b.ds && a.es == b.es;
}

const RegisterBlock kMarker{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST(SoftwareInterrupt, NumbersOutsideAByteRaiseNothing) {
  AttachedMachine m;
  for (int bad : {256, -1, 0x1010, -32768, 32767}) {
    int number = bad;
    RegisterBlock in;
    in.ax = 0x0013;  // would switch to the graphics mode
    RegisterBlock out = kMarker;
    SoftwareInterrupt(number, in, out);
    EXPECT_EQ(number, -1) << bad;
    EXPECT_TRUE(SameBlock(out, kMarker)) << bad;
    EXPECT_FALSE(m.pc.Vid().GraphicsMode()) << bad;
  }
}

TEST(SoftwareInterrupt, LoadsTheBlockByTheRules) {
  AttachedMachine m;
  int number = 0x10;
  RegisterBlock in;
  in.ax = 0x0F00;  // video mode: touches ax and bx only
  in.cx = 0x1234;
  in.dx = 0x5678;
  in.bp = 0x4321;
  in.si = 0x1111;
  in.di = 0x2222;
  in.flags = 0xFFFF;
  in.ds = 0xFFFF;
  in.es = 0xB800;
  RegisterBlock out = kMarker;
  SoftwareInterrupt(number, in, out);
  EXPECT_EQ(number, 0x10);
  EXPECT_EQ(out.ax, 0x5003);  // 80 columns, mode 3
  EXPECT_EQ(out.cx, 0x1234);
  EXPECT_EQ(out.dx, 0x5678);
  EXPECT_EQ(out.si, 0x1111);
  EXPECT_EQ(out.di, 0x2222);
  EXPECT_NE(out.bp, 0x4321);          // bp is not loaded
  EXPECT_EQ(out.flags & ~0x0FD5, 0);  // never the interrupt-enable or reserved bits
  EXPECT_EQ(out.flags & 0x0FD5, 0x0FD5);
  EXPECT_EQ(out.ds, pc::kProgramSegment);
  EXPECT_EQ(out.es, 0xB800);
}

class CriticalErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // "A:\" at the program's own segment: changing to it touches the empty floppy drive.
    const std::string path = "A:\\";
    for (size_t i = 0; i <= path.size(); ++i) {
      PokeByte(ProgramSegment(), 0x100 + static_cast<int>(i), i < path.size() ? path[i] : 0);
    }
    in.ax = 0x3B00;
    in.dx = 0x100;
    in.ds = 0xFFFF;
    entries = 0;
  }
  void Call() {
    int number = 0x21;
    out = kMarker;
    SoftwareInterrupt(number, in, out);
  }

  AttachedMachine m;
  TempDir diskette;
  RegisterBlock in, out;
  static inline int entries = 0;
  static inline AttachedMachine* current = nullptr;
  static inline std::string disketteDir;
};

TEST_F(CriticalErrors, RetryIssuesTheInterruptAgain) {
  current = &m;
  disketteDir = diskette.Path().string();
  SetErrorHandler([] {
    ++entries;
    EXPECT_EQ(ErrorNumber(), 71);
    current->pc.Disk().InsertDiskette(disketteDir);  // the user puts a diskette in
    Retry();
  });
  Call();
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(out.flags & pc::kCarryFlag, 0);  // the second try succeeded
  EXPECT_FALSE(SameBlock(out, kMarker));
}

TEST_F(CriticalErrors, ResumeNextLeavesTheOutputBlockUntouched) {
  SetErrorHandler([] {
    ++entries;
    ResumeNext();
  });
  Call();
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(SameBlock(out, kMarker));

  // Inside a step the rest of the step is skipped.
  bool after = false;
  Step([&] {
    Call();
    after = true;
  });
  EXPECT_EQ(entries, 2);
  EXPECT_FALSE(after);
}

TEST_F(CriticalErrors, WithoutAHandlerTheErrorEndsTheProgram) {
  m.host.Type("x");
  EXPECT_EQ(EndStatus([&] { Call(); }), 1);
  EXPECT_TRUE(ScreenMatches(m.pc, R"(
Disk not ready

Hit any key to return to system
)"));
}

TEST(MemoryRoutines, WordsAreLowByteFirstAndBlocksCopyInOrder) {
  AttachedMachine m;
  WriteWord(0x2000, 0x10, 0xBEEF);
  EXPECT_EQ(PeekByte(0x2000, 0x10), 0xEF);
  EXPECT_EQ(PeekByte(0x2000, 0x11), 0xBE);
  EXPECT_EQ(ReadWord(0x2000, 0x10), 0xBEEF);
  // Segment and offset name the same byte in many ways.
  EXPECT_EQ(ReadWord(0x2001, 0x00), 0xBEEF);
  WriteWord(0x2000, 0x10, -2);  // a 16-bit integer: FFFEh
  EXPECT_EQ(ReadWord(0x2000, 0x10), 0xFFFE);

  for (int i = 0; i < 6; ++i) PokeByte(0xB800, i, 'a' + i);
  const int count = 6;
  BlockMove(0xB800, 0, 0x3000, 0x20, count);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PeekByte(0x3000, 0x20 + i), 'a' + i);
  EXPECT_EQ(count, 6);
}

TEST(VideoWrappers, ModeRowsAndBrightBackgrounds) {
  AttachedMachine m;
  int columns = 0, page = -1, mode = 0;
  GetVideoMode(columns, page, mode);
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(page >> 8, 0);
  EXPECT_EQ(mode, 3);
  int rows = 0;
  GetScreenRows(rows);
  EXPECT_EQ(rows, 25);

  EXPECT_EQ(BrightBackgrounds, 0);
  EXPECT_EQ(MaxBackColor, 7);
  SetBrightBackgrounds();
  EXPECT_EQ(BrightBackgrounds, -1);
  EXPECT_EQ(MaxBackColor, 15);
  EXPECT_FALSE(m.pc.Vid().State().blink);
  EXPECT_EQ(InRegs.ax, 0x1003);
  EXPECT_EQ(InRegs.bx, 0);
}

TEST(VideoWrappers, SetColorTurnsHighBackgroundsIntoTheBrightBit) {
  AttachedMachine m;
  struct Case {
    bool bright;
    int foreground, background, attribute;
  };
  const Case cases[] = {
      {true, 15, 9, 0x9F},                         // bright white on bright blue
      {true, 8, 15, 0xF8},                         // the desktop: dark grey on bright white
      {true, 0, 7, 0x70},                          // backgrounds up to 7 pass unchanged
      {true, 14, 0, 0x0E},  {false, 15, 1, 0x1F},  // without bright backgrounds nothing changes
      {false, 20, 1, 0x94},                        // a blinking foreground keeps its bit
  };
  for (const Case& c : cases) {
    BrightBackgrounds = c.bright ? -1 : 0;
    SetColor(c.foreground, c.background);
    Console::Locate(1, 1);
    Console::Print("x");
    EXPECT_EQ(Console::ReadAttribute(1, 1), c.attribute)
        << c.foreground << " on " << c.background << (c.bright ? " bright" : "");
  }
}

class ScrollRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every cell shows its row as a letter, in attribute 07h.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        WriteWord(0xB800, ((row - 1) * 80 + column - 1) * 2, 0x0700 + 'A' + row - 1);
      }
    }
  }
  int Cell(int row, int column) { return ReadWord(0xB800, ((row - 1) * 80 + column - 1) * 2); }
  AttachedMachine m;
};

TEST_F(ScrollRegions, ZeroLinesBlankTheRectangleInTheColourAsBackground) {
  ScrollRegionUp(0, 1, 2, 2, 9, 30);
  for (int row = 1; row <= 10; ++row) {
    for (int column = 1; column <= 31; ++column) {
      const bool inside = row >= 2 && row <= 9 && column >= 2 && column <= 30;
      EXPECT_EQ(Cell(row, column), inside ? 0x1020 : 0x0700 + 'A' + row - 1)
          << row << "," << column;
    }
  }
  EXPECT_EQ(InRegs.ax, 0x0600);
  EXPECT_EQ(InRegs.bx, 0x1000);
  EXPECT_EQ(InRegs.cx, 0x0101);
  EXPECT_EQ(InRegs.dx, 0x081D);
}

TEST_F(ScrollRegions, LinesAreLimitedToTheHeightAndNegativeMeansZero) {
  struct Case {
    int lines, colour, blank;
  };
  const Case cases[] = {
      {.lines = 50, .colour = 1, .blank = 0x10},  {.lines = 3, .colour = 1, .blank = 0x10},
      {.lines = -5, .colour = 12, .blank = 0xC0}, {.lines = 0, .colour = 12, .blank = 0xC0},
      {.lines = 1, .colour = 31, .blank = 0xF0},
  };
  for (const Case& c : cases) {
    SetUp();
    ScrollRegionUp(c.lines, c.colour, 5, 10, 7, 20);
    for (int row = 5; row <= 7; ++row) {
      EXPECT_EQ(Cell(row, 10) >> 8, c.lines == 1 && row < 7 ? 0x07 : c.blank)
          << c.lines << " lines, row " << row;
    }
    EXPECT_EQ(InRegs.ax & 0xFF, c.lines > 3 ? 3 : (c.lines < 0 ? 0 : c.lines));
  }
}

TEST_F(ScrollRegions, UpAndDownMoveTheRectangleOnly) {
  ScrollRegionUp(1, 4, 3, 5, 6, 8);
  EXPECT_EQ(Cell(3, 5) & 0xFF, 'D');
  EXPECT_EQ(Cell(5, 8) & 0xFF, 'F');
  EXPECT_EQ(Cell(6, 5), 0x4020);
  EXPECT_EQ(Cell(3, 4) & 0xFF, 'C');  // left of the rectangle
  SetUp();
  ScrollRegionDown(2, 0, 3, 5, 6, 8);
  EXPECT_EQ(Cell(3, 5), 0x0020);
  EXPECT_EQ(Cell(4, 5), 0x0020);
  EXPECT_EQ(Cell(5, 5) & 0xFF, 'C');
  EXPECT_EQ(Cell(6, 8) & 0xFF, 'D');
  EXPECT_EQ(Cell(7, 5) & 0xFF, 'G');
  EXPECT_EQ(InRegs.ax, 0x0702);
}

TEST(MouseWrappers, PresenceFollowsTheInterruptVector) {
  AttachedMachine m;
  EXPECT_EQ(MouseDriverPresent(), -1);
  const int segment = ReadWord(0, 0xCE), offset = ReadWord(0, 0xCC);
  PokeByte(segment, offset, 207);  // a bare interrupt return
  EXPECT_EQ(MouseDriverPresent(), 0);
  WriteWord(0, 0xCC, 0);
  WriteWord(0, 0xCE, 0);
  EXPECT_EQ(MouseDriverPresent(), 0);

  pc::Options none;
  none.mouse = false;
  AttachedMachine without(none);
  EXPECT_EQ(MouseDriverPresent(), 0);
  int buttons = 99;
  EXPECT_EQ(MouseReset(buttons), 0);
  EXPECT_EQ(buttons, 99);
}

TEST(MouseWrappers, ResetStatusAndButtonPresses) {
  AttachedMachine m;
  int buttons = 0;
  EXPECT_EQ(MouseReset(buttons), -1);
  EXPECT_GE(buttons, 2);
  MouseShow();
  m.pc.Mouse().MoveTo(80, 40);
  m.pc.Mouse().Press(0);
  m.pc.Mouse().Release(0);
  m.pc.Mouse().MoveTo(160, 48);
  int state = 0, x = 0, y = 0;
  MouseStatus(state, x, y);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 48);
  int button = 0, count = 0;
  GetButtonPress(button, count, x, y);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 40);
  button = 0;
  GetButtonPress(button, count, x, y);
  EXPECT_EQ(count, 0);  // the driver cleared its count
}

TEST(MouseWrappers, AButtonOutOfRangeEndsTheProgramWithItsMessage) {
  AttachedMachine m;
  for (int bad : {3, -1}) {
    Console::Clear();
    m.host.tones.clear();
    int button = bad, count = 0, x = 0, y = 0;
    EXPECT_EQ(EndStatus([&] { GetButtonPress(button, count, x, y); }), 1);
    EXPECT_EQ(m.host.tones.size(), 1u);
    EXPECT_TRUE(ScreenMatches(m.pc, "\n\nERROR in GetButtonPress!\nInvalid value for Button: " +
                                        Console::NumberText(bad) +
                                        "\nOnly values between 0 and 2 are valid.\n"));
  }
}

TEST(MouseWrappers, RangesAndTextCursorReachTheDriver) {
  AttachedMachine m;
  SetMouseColRange(8, 312);
  SetMouseRowRange(16, 184);
  SetMouseTextCursor(0x77FF, 0x7700);
  const pc::MouseState& s = m.pc.Mouse().State();
  EXPECT_EQ(s.minX, 8);
  EXPECT_EQ(s.maxX, 312);
  EXPECT_EQ(s.minY, 16);
  EXPECT_EQ(s.maxY, 184);
  EXPECT_EQ(s.screenMask, 0x77FF);
  EXPECT_EQ(s.cursorMask, 0x7700);
}

TEST(DelayTicks, WaitsFromTheNextTickEdgeAlsoAcrossTheWrap) {
  struct Case {
    double startTick;  // where the clock stands at the call
    int ticks;
  };
  const Case cases[] = {{10.5, 4},   {250.5, 4}, {252.9, 4}, {253.5, 4},  {255.5, 4},
                        {254.2, 10}, {511.5, 2}, {100.5, 0}, {255.7, 255}};
  for (const Case& c : cases) {
    AttachedMachine m;
    m.host.now = c.startTick / pc::kTicksPerSecond;
    const int ticks = c.ticks;
    DelayTicks(ticks);
    const double waited = m.host.now * pc::kTicksPerSecond - c.startTick;
    // It starts on the next edge, then waits the whole count.
    const double toEdge = std::ceil(c.startTick) - c.startTick;
    EXPECT_GE(waited, toEdge + c.ticks - 0.1) << c.startTick << " + " << c.ticks;
    EXPECT_LE(waited, c.ticks + 1.0 + 0.1) << c.startTick << " + " << c.ticks;
    EXPECT_EQ(ticks, c.ticks);
  }
}

}  // namespace
