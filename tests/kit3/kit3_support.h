// The kit started on an emulated PC with a mouse, and a host that plays a timed script of mouse
// moves, presses and keys against virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/support.h"

namespace kit3test {

inline constexpr double kTick = 1.0 / pc::kTicksPerSecond;

// Thrown by the host when a run goes on far longer in virtual time than any test means to.
struct RanAway {};

// What MouseKitTest::Run returns when the wait ended without an event.
inline constexpr int kScriptEnd = 777;

// Unlike testsupport::FakeHost, mouse moves, presses and keys arrive at set virtual times
// whatever the program polls, so a test can time a click or a drag against the kit's delays.
class MouseHost : public pc::Host {
 public:
  // Every poll lets this much virtual time pass.
  static constexpr double kPollStep = 0.001;

  double Seconds() override { return now; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int, double) override {}

  // Runs action from the first poll at or after virtual time t.
  void At(double t, std::function<void(pc::Pc&)> action);
  // Runs on every poll, after the script.
  std::function<void(pc::Pc&)> watch;

  double now = 1.0;
  double limit = 600.0;

 private:
  testsupport::TimedScript script_;
};

// A fresh machine with the kit started (mouse installed) for every test.
class MouseKitTest : public ::testing::Test {
 protected:
  MouseKitTest();
  ~MouseKitTest() override;

  // Script steps at virtual time t (seconds); cells are 1-based.
  void MoveAt(double t, int row, int column);
  void PressAt(double t, int button);
  void ReleaseAt(double t, int button);
  void KeyAt(double t, pc::Keystroke key);
  // A left click on a cell starting at t: move, press, release after hold; returns the release
  // time.
  double ClickAt(double t, int row, int column, double hold = 0.02);

  // Runs WaitForEvent until it returns an event or `seconds` of virtual time have passed; the
  // event, or kScriptEnd when the time ran out.
  int Run(double seconds);

  // Screen cells as the program wrote them (the mouse cursor taken off for the look).
  uint16_t Cell(int row, int column);
  int Char(int row, int column) { return Cell(row, column) & 0xFF; }
  int Attr(int row, int column) { return Cell(row, column) >> 8; }
  std::vector<uint16_t> Screen();
  // Rows top..bottom, columns left..right as UTF-8 text, one line per row.
  std::string Text(int top, int left, int bottom, int right);
  // Fills the screen with a pattern of characters and colours that no two neighbours share.
  void Pattern();

  // A plain window (single frame, white on blue, close box colour 14); movable and resizable
  // unless told otherwise.
  int Window(int top, int left, int bottom, int right, int kind = 1, bool closeBox = true,
             bool movable = true, bool resizable = true);
  // A list window of `count` lines "Line 1", "Line 2", ... with a scroll bar; the text area
  // lies one row and two columns inside the frame.
  int List(int top, int left, int bottom, int right, int count, int kind = 1);

  int Now() const { return static_cast<int>(host.now / kTick); }

  MouseHost host;
  std::unique_ptr<pc::Pc> machine;

 private:
  int runGeneration_ = 0;
};

// The WindowTable field of the current window.
int& Field(int f);

}  // namespace kit3test
