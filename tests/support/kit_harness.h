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

// Thrown by the host when a test runs far longer in virtual time than it can mean to.
struct RanAway : std::runtime_error {
  RanAway() : std::runtime_error("the test ran away in virtual time") {}
};

// A keystroke by its script name (Enter, Esc, Tab, ShiftTab, Up, CtrlPgUp, Ctrl+A, "x", ...).
pc::Keystroke KeyNamed(const std::string& name);

// One queued input: a key, a mouse move, press or release, or a look at the machine.
struct Input {
  enum class Kind { Key, Move, Press, Release, Call } kind = Kind::Key;
  pc::Keystroke key{};
  int button = 0;        // 0 left, 1 right, 2 middle
  int row = 0, col = 0;  // mouse cell, 1-based
  std::function<void()> call;
};

Input Key(const std::string& name);
Input CharKey(char c);
Input Scan(uint8_t scanCode);
Input MoveMouse(int row, int col);
Input PressButton(int button);
Input ReleaseButton(int button);
Input Call(std::function<void()> f);
std::vector<Input> Typed(const std::string& text);

// Virtual time moves on every poll. Input comes two ways, which a test may mix:
// - timed: an action runs from the first poll at or after its virtual time, whatever the
//   program polls, so that a test can time a click or a key against the kit's delays; a held
//   key repeats on timer polls;
// - queued: inputs handed over one at a time on keyboard or mouse polls, each only when another
//   such poll has passed since the previous one, so that the single poll a routine makes while
//   it drains the keyboard on entry never swallows one, and neither do the timer polls of a
//   delay.
class KitHost : public pc::Host {
 public:
  static constexpr double kPollStep = 0.001;  // virtual seconds per poll
  static constexpr double kRunAway = 600.0;   // virtual seconds a test may run

  double Seconds() override { return now; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override { tones.emplace_back(frequencyHz, seconds); }

  // Timed input; cells are 1-based, buttons 0 left, 1 right, 2 middle.
  void At(double t, std::function<void(pc::Pc&)> action);
  void KeyAt(double t, pc::Keystroke key);
  void MoveAt(double t, int row, int column);
  void PressAt(double t, int button);
  void ReleaseAt(double t, int button);
  // From the first timer poll on until time `until`, every timer poll that finds room in the
  // keyboard queue puts key into it, like a key held down with auto-repeat; at most `count`.
  void HoldKey(pc::Keystroke key, double until, int count = 1 << 30);
  int heldKeysDelivered = 0;

  // Queued input; the next input poll hands out nothing, so a routine started now can drain
  // the keyboard first.
  void Queue(const std::vector<Input>& inputs);
  std::deque<Input> queue;

  // Runs on every poll, after the timed input.
  std::function<void(pc::Pc&)> watch;

  // Moves the clock on; the run-away limit counts from here.
  void SetTime(double t);
  // The BIOS tick count now.
  uint32_t Ticks() const;
  // Tones of one frequency made so far.
  int TonesOf(int frequencyHz) const;

  double now = 1.0;
  double limit = 1.0 + kRunAway;
  std::vector<std::pair<int, double>> tones;  // frequency, seconds

 private:
  void HandOverQueued(pc::Pc& machine);

  testsupport::TimedScript script_;
  int pollsSinceInput_ = 0;
  pc::Keystroke held_{};
  double heldUntil_ = -1;
  int heldLeft_ = 0;
};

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

  // Queued input (see KitHost).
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

  KitHost host;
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
