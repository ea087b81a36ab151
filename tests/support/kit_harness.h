// The window kit on a fresh emulated PC, for the tests of the kit and of the windows built on
// it: one host with a virtual clock that plays scripted input, the kit started on a cleared
// screen, readings of the screen and golden-screen comparisons.
//
//   class Editor : public kittest::KitTest {};
//   TEST_F(Editor, ...) {
//     Start();                                  // no mouse, the usual table sizes
//     Open(3, 3, 9, 30, 1, 15);                 // a window through Blankwin
//     Queue({CharKey('a'), Key("Enter")});      // handed over one at a time as the kit waits
//     host.KeyAt(host.now + 0.1, KeyNamed("Esc"));  // or at a virtual time
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "tests/support/support.h"

namespace kittest {

inline constexpr double kTick = 1.0 / pc::kTicksPerSecond;

using testsupport::Input;
using testsupport::RanAway;

// A keystroke by its script name (Enter, Esc, Tab, ShiftTab, Up, CtrlPgUp, Ctrl+A, "x", ...).
pc::Keystroke KeyNamed(const std::string& name);

Input Key(const std::string& name);
Input CharKey(char c);
Input Scan(uint8_t scanCode);
Input MoveMouse(int row, int col);
Input PressButton(int button);
Input ReleaseButton(int button);
Input Call(std::function<void()> f);
std::vector<Input> Typed(const std::string& text);

// The tests' host as the kit tests pace it: the clock moves one millisecond on every poll
// from 1 s on, for at most ten virtual minutes, and input comes two ways, which a test may mix:
// - timed (At, KeyAt, MoveAt, PressAt, ReleaseAt, HoldKey): an action runs from the first poll
//   at or after its virtual time, whatever the program polls, so that a test can time a click
//   or a key against the kit's delays;
// - queued (Queue): inputs handed over one at a time on every second keyboard or mouse poll.
testsupport::VirtualHost KitPacedHost();

// The text screen as cell words, row-major from (1, 1).
struct Screen {
  std::vector<uint16_t> cells;
  int rows = 25, cols = 80;
  uint16_t At(int row, int col) const { return cells[(row - 1) * cols + (col - 1)]; }
  bool operator==(const Screen&) const = default;
};

// The screen as the video memory holds it (with the mouse cursor, if one is drawn).
Screen Capture(pc::Pc& machine);
void Paint(pc::Pc& machine, const Screen& s);

// Rows top..bottom, columns left..right as UTF-8 text, one line per row.
std::string Glyphs(const Screen& s, int top, int left, int bottom, int right);
// Attributes of a region, one legend letter per cell ('?' for an attribute not in the legend).
std::string Colours(const Screen& s, int top, int left, int bottom, int right,
                    const std::map<char, int>& legend);
// Compares the region whose top-left cell is (top, left) with a golden text block and, when
// given, an attribute block written with the legend's letters. On failure the differing cells.
::testing::AssertionResult RegionIs(const Screen& s, int top, int left, const std::string& text,
                                    const std::string& colours, const std::map<char, int>& legend);
// Whole screens: on failure the differing cells.
::testing::AssertionResult SameScreen(const Screen& want, const Screen& got);
// Rendered screen pieces (UTF-8 text): on failure the differing cells.
::testing::AssertionResult SameScreen(const std::string& expected, const std::string& actual);

// The kit's table sizes.
struct Limits {
  int windows = 10, textWindows = 4, buttons = 40, textLines = 200;
};

// A fresh machine for each test (or each row of a table), with the kit started on it.
class KitTest : public ::testing::Test {
 protected:
  ~KitTest() override;

  // A fresh host clock and machine, in text mode on a cleared light-grey-on-black screen, with
  // the kit started on it.
  void Start(bool mouse = false, Limits limits = {});
  // A fresh machine attached to the platform services; the kit is not started.
  void StartMachine(bool mouse = false);

  // Queued input (see KitPacedHost).
  void Queue(const std::vector<Input>& inputs) { host.Queue(inputs); }

  // Screen cells as the program wrote them: the mouse cursor is taken off for the look.
  uint16_t Cell(int row, int column) const;
  int Char(int row, int column) const { return Cell(row, column) & 0xFF; }
  int Attr(int row, int column) const { return Cell(row, column) >> 8; }
  Screen Now() const;
  std::vector<uint16_t> ScreenCells() const { return Now().cells; }
  // Rows top..bottom, columns left..right as UTF-8 text, one line per row.
  std::string Text(int top, int left, int bottom, int right) const;
  // The characters of one row piece as plain bytes.
  std::string Row(int row, int left, int right) const;
  // Fills the screen with a pattern of characters and colours that no two neighbours share.
  void Pattern();

  // A window through Blankwin; the written-back arguments are dropped.
  int Open(int top, int left, int bottom, int right, int background, int foreground,
           int frameStyle = 1, int closeBoxColour = 15, int closeBox = 0, int kind = 2);

  testsupport::VirtualHost host = KitPacedHost();
  std::unique_ptr<pc::Pc> machine;
};

// What MouseKitTest::Run returns when the wait ended without an event.
inline constexpr int kScriptEnd = 777;

// The kit with a mouse, and waits for events run against a timed script.
class MouseKitTest : public KitTest {
 protected:
  MouseKitTest();

  void MoveAt(double t, int row, int column) { host.MoveAt(t, row, column); }
  void PressAt(double t, int button) { host.PressAt(t, button); }
  void ReleaseAt(double t, int button) { host.ReleaseAt(t, button); }
  void KeyAt(double t, pc::Keystroke key) { host.KeyAt(t, key); }
  // A left click on a cell starting at t: move, press, release after hold; returns the release
  // time.
  double ClickAt(double t, int row, int column, double hold = 0.02);
  // A drag with one button from one cell to another, held long enough to start it; returns the
  // release time.
  double Drag(double t, int button, int fromRow, int fromColumn, int toRow, int toColumn);

  // Runs WaitForEvent until it returns an event or `seconds` of virtual time have passed; the
  // event, or kScriptEnd when the time ran out (F10, a hot key of kScriptEnd, ends it).
  int Run(double seconds);

  // A plain window (single frame, white on blue, close box colour 14); movable and resizable
  // unless told otherwise.
  int Window(int top, int left, int bottom, int right, int kind = 1, bool closeBox = true,
             bool movable = true, bool resizable = true);
  // A list window of `count` lines "Line 1", "Line 2", ... with a scroll bar; the text area
  // lies one row and two columns inside the frame.
  int List(int top, int left, int bottom, int right, int count, int kind = 1);

 private:
  int runGeneration_ = 0;
};

// The WindowTable field of the current window.
int& Field(int f);

}  // namespace kittest
