// Console output, scrolling, number formats, cells, keys, line input and sleeping.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using testsupport::AttachedMachine;
using testsupport::ScreenMatches;
using testsupport::ScreenRow;

// NumberText gives a number without a minus sign a blank in the sign's place, and PrintNumber adds
// one more blank behind the text. So 10 and -1 print as " 10 " and "-1 ", which between the
// brackets makes "[ 10 -1 ]".
TEST(ConsoleNumbers, SignPositionAndTrailingSpace) {
  struct Case {
    int n;
    const char* text;
  };
  for (const Case& c : {Case{4, " 4"}, Case{0, " 0"}, Case{10, " 10"}, Case{-1, "-1"},
                        Case{-32768, "-32768"}, Case{32767, " 32767"}}) {
    EXPECT_EQ(Console::NumberText(c.n), c.text) << c.n;
  }
  AttachedMachine m;
  Console::Clear();
  Console::Print("[");
  Console::PrintNumber(10);
  Console::PrintNumber(-1);
  Console::Print("]");
  EXPECT_EQ(ScreenRow(m.pc, 1), "[ 10 -1 ]");
}

TEST(ConsolePrint, WrapsAtTheLastColumnAndScrollsOnlyWhenANewRowIsNeeded) {
  AttachedMachine m;
  Console::Clear();
  // Row 1 is filled with A, row 2 with B and so on to Y in row 25, so the letter in a row tells
  // later how far the screen has moved.
  for (int row = 1; row <= 25; ++row) {
    Console::Locate(row, 1);
    Console::Print(std::string(80, static_cast<char>('A' + row - 1)));
  }
  // The last Print ended in the very last cell: nothing scrolled yet.
  EXPECT_EQ(ScreenRow(m.pc, 1), std::string(80, 'A'));
  EXPECT_EQ(ScreenRow(m.pc, 25), std::string(80, 'Y'));
  EXPECT_EQ(Console::CursorRow(), 25);

  // The next character needs a new row: the screen moves up by one.
  Console::Print("z");
  EXPECT_EQ(ScreenRow(m.pc, 1), std::string(80, 'B'));
  EXPECT_EQ(ScreenRow(m.pc, 24), std::string(80, 'Y'));
  EXPECT_EQ(ScreenRow(m.pc, 25), "z");
  EXPECT_EQ(Console::CursorRow(), 25);
  // The z took column 1 of the fresh row, which leaves the cursor on column 2.
  EXPECT_EQ(Console::CursorColumn(), 2);
}

TEST(ConsolePrint, PrintLineMovesOnAndScrollsAtTheBottom) {
  AttachedMachine m;
  Console::Clear();
  // The 79 dots leave a single free cell in row 1, so the a takes column 80 and the b needs a new
  // row.
  Console::Print(std::string(79, '.'));
  Console::Print("ab");  // b wraps onto row 2
  EXPECT_EQ(ScreenRow(m.pc, 2), "b");
  EXPECT_EQ(Console::CursorColumn(), 2);

  Console::Locate(25, 1);
  // The line end on row 25 has no row below to go to, so the screen moves up by one. The text just
  // printed is then found on row 24, above an empty row 25.
  Console::PrintLine("last");
  EXPECT_EQ(ScreenRow(m.pc, 24), "last");
  EXPECT_EQ(ScreenRow(m.pc, 25), "");
  EXPECT_EQ(Console::CursorRow(), 25);
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(ScreenRow(m.pc, 1), "b");  // row 1 scrolled away
}

TEST(ConsoleColours, AttributesOfPrintedAndClearedCells) {
  AttachedMachine m;
  // Clear fills the blanks with the current colours: background 1 in the high four bits and
  // foreground 14 in the low four give 1Eh, here read from the last cell of the screen.
  Console::SetColors(14, 1);
  Console::Clear();
  EXPECT_EQ(Console::ReadAttribute(25, 80), 0x1E);
  // Foreground 31 is 16 + 15. The 15 gives 0Fh, background 4 gives 40h and the 16 becomes 80h,
  // together CFh.
  Console::SetColors(16 + 15, 4);  // 16..31: attribute bit 7
  Console::Print("X");
  EXPECT_EQ(Console::ReadCell(1, 1), 'X');
  EXPECT_EQ(Console::ReadAttribute(1, 1), 0xCF);
}

TEST(ConsoleCells, WordsWrittenIntoTextMemoryAreWhatReadCellAndReadAttributeSee) {
  AttachedMachine m;
  // Character 65, attribute 31: a bright white A on blue in cell (1, 1).
  WriteWord(0xB800, 0, 31 * 256 + 65);
  EXPECT_EQ(Console::ReadCell(1, 1), 65);
  EXPECT_EQ(Console::ReadAttribute(1, 1), 31);
  // Cell (3, 7) is at ((3 - 1) * 80 + 7 - 1) * 2.
  WriteWord(0xB800, (2 * 80 + 6) * 2, 0x9FB2);
  EXPECT_EQ(Console::ReadCell(3, 7), 0xB2);
  EXPECT_EQ(Console::ReadAttribute(3, 7), 0x9F);
  // Now the other direction: printed text must be found in text memory. Cell (3, 8) follows (3,
  // 7), so it lies two bytes further on; 07h is the attribute and 6Bh the k.
  Console::Locate(3, 8);
  Console::SetColors(7, 0);
  Console::Print("k");
  EXPECT_EQ(ReadWord(0xB800, (2 * 80 + 7) * 2), 0x076B);
}

TEST(ConsoleKeys, ReadKeyGivesEmptyOneCharacterOrNulAndScanCode) {
  AttachedMachine m;
  m.host.patience = 1e9;
  // With nothing queued, ReadKey returns at once with an empty string instead of waiting.
  EXPECT_EQ(Console::ReadKey(), "");
  m.pc.Keys().Push({'q', 0x10});
  // A key with character 0 comes back as two characters, the NUL and then the scan code 72. For a
  // key that has a character the scan code is dropped.
  m.pc.Keys().Push({0, 72});
  m.pc.Keys().Push({13, 0x1C});
  EXPECT_EQ(Console::ReadKey(), "q");
  // The string is built from a character list because one built from a plain literal would end at
  // the NUL.
  EXPECT_EQ(Console::ReadKey(), std::string({'\0', static_cast<char>(72)}));
  EXPECT_EQ(Console::ReadKey(), "\r");
}

TEST(ConsoleInput, CommaOutsideQuotesAsksAgainAndBlanksAreDropped) {
  AttachedMachine m;
  Console::Clear();
  // Both answers are typed ahead. The comma rejects the first line as a whole, and the prompt is
  // shown again for the second. The blanks around JONES are echoed on the screen but are missing
  // from the result.
  m.host.Type("SMITH, J\r  JONES  \r");
  EXPECT_EQ(Console::InputLine("Name? "), "JONES");
  EXPECT_TRUE(ScreenMatches(m.pc, R"(
Name? SMITH, J
Redo from start
Name?   JONES
)"));
  // Two prompts and the message between them used three rows, and the final Enter moved the cursor
  // to the fourth.
  EXPECT_EQ(Console::CursorRow(), 4);
  EXPECT_EQ(Console::CursorColumn(), 1);
}

TEST(ConsoleInput, CommaInsideQuotesIsKeptAndRawLinesKeepEverything) {
  AttachedMachine m;
  Console::Clear();
  // The quotes protect the comma but are not removed: they are part of the returned text.
  m.host.Type("\"A, B\"\r");
  EXPECT_EQ(Console::InputLine(""), "\"A, B\"");
  // The raw form accepts a comma without quotes and keeps the blanks at both ends.
  m.host.Type(" x, y \r");
  EXPECT_EQ(Console::InputRawLine("> "), " x, y ");
}

TEST(ConsoleInput, BackspaceErasesTheLastCharacterOnScreenToo) {
  AttachedMachine m;
  Console::Clear();
  // The two backspaces take away the X and then the B, so the C lands directly behind the A, in
  // the result as well as on the screen.
  m.host.Type("ABX\b\bC\r");
  EXPECT_EQ(Console::InputLine("? "), "AC");
  EXPECT_EQ(ScreenRow(m.pc, 1), "? AC");
  // Backspace on an empty line does nothing, not even erase the prompt.
  m.host.Type("\b\bok\r");
  EXPECT_EQ(Console::InputLine("? "), "ok");
  EXPECT_EQ(ScreenRow(m.pc, 2), "? ok");
}

TEST(ConsoleSleep, EndsAfterTheTimeOrAtAKeyThatStaysInTheQueue) {
  AttachedMachine m;
  m.host.patience = 1e9;
  const double start = m.host.Seconds();
  Console::Sleep(3);
  EXPECT_GE(m.host.Seconds() - start, 3.0);
  // The upper limit leaves a tenth of a second for the step in which the wait notices that its
  // time is up.
  EXPECT_LT(m.host.Seconds() - start, 3.1);
  // A front end being closed lets a pause that ends by itself run out; it knows it by the kind.
  EXPECT_GT(m.host.PollCount(pc::PollKind::Pause), 0);
  EXPECT_EQ(m.host.PollCount(pc::PollKind::Keyboard), 0);

  // The key is queued before the call, so Sleep must end almost at once. It only looks at the key;
  // the ReadKey afterwards still finds it.
  m.host.Key({'y', 0x15});
  const double before = m.host.Seconds();
  Console::Sleep(3);
  EXPECT_LT(m.host.Seconds() - before, 0.1);
  EXPECT_EQ(Console::ReadKey(), "y");

  // Sleep(0) waits for a key however long it takes.
  m.host.onPoll = [](pc::Pc& pc, pc::PollKind) {
    // The hook runs during the polls and queues a key only once the clock has passed 100 seconds.
    // A Sleep(0) that ended by itself would return before that and fail the check on the time.
    if (pc.HostPort().Seconds() > 100) pc.Keys().Push({'n', 0x31});
  };
  Console::Sleep(0);
  EXPECT_GT(m.host.Seconds(), 100);
  EXPECT_GT(m.host.PollCount(pc::PollKind::Keyboard), 0) << "a wait for a key is no pause";
  EXPECT_EQ(Console::ReadKey(), "n");
}

TEST(ConsoleTones, BeepAndSoundReachTheHost) {
  AttachedMachine m;
  Console::Beep();
  Console::Sound(440, 91);  // 91 ticks: about five seconds
  // This has to be an ASSERT: the lines below index both tones and must not run when one is
  // missing.
  ASSERT_EQ(m.host.tones.size(), 2u);
  EXPECT_EQ(m.host.tones[0].frequencyHz, 800);
  EXPECT_EQ(m.host.tones[1].frequencyHz, 440);
  EXPECT_NEAR(m.host.tones[1].seconds, 91 / pc::kTicksPerSecond, 1e-9);
}

TEST(ConsoleTextPalette, ChangesTheAdapterColourNotTheCells) {
  AttachedMachine m;
  Console::SetColors(1, 0);
  Console::Print("x");
  // Only palette register 1 gets a new colour. The cell goes on naming colour 1, so its attribute
  // stays 01h.
  Console::SetTextPalette(1, 0x3F);
  EXPECT_EQ(m.pc.Vid().State().attributePalette[1], 0x3F);
  EXPECT_EQ(Console::ReadAttribute(1, 1), 0x01);
}

TEST(ConsoleModes, TextModeKeepsTheScreenUnlessComingFromGraphics) {
  AttachedMachine m;
  Console::Print("kept");
  Console::SetTextMode();
  EXPECT_EQ(ScreenRow(m.pc, 1), "kept");
  m.host.patience = 1e9;

  pc::Regs r;
  r.ax = 0x0013;
  m.pc.Interrupt(0x10, r);
  // Console text in the graphics mode goes into pixels, 40 cells to a row.
  Console::SetColors(15, 0);
  // Column 40 is the last one here, so the A fills it and the B wraps to the first cell of row 2.
  Console::Locate(1, 40);
  Console::Print("AB");
  EXPECT_EQ(Console::CursorRow(), 2);
  EXPECT_EQ(Console::CursorColumn(), 2);
  const auto& glyph = pc::Video::Font8x8()['B'];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int pixel =
          m.pc.Mem().Read8(pc::Memory::Linear(0xA000, static_cast<uint16_t>((8 + y) * 320 + x)));
      // Bit 7 of a glyph row is its leftmost pixel. Set bits take foreground 15, clear bits
      // background 0.
      EXPECT_EQ(pixel, (glyph[y] & (0x80 >> x)) != 0 ? 15 : 0) << x << "," << y;
    }
  }
  // This time the call really changes the mode, so the text screen comes back blank and "kept" is
  // gone.
  Console::SetTextMode();
  EXPECT_FALSE(m.pc.Vid().GraphicsMode());
  EXPECT_EQ(ScreenRow(m.pc, 1), "");
}

}  // namespace
