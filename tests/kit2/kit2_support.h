// A kit on a fresh emulated PC for the window-kit tests: a host whose clock moves on every poll
// and which delivers scripted input at given times, and text renderings of the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/support.h"

namespace kit2test {

// Thrown by the host when a test runs far longer in virtual time than it can mean to.
struct RanAway : std::runtime_error {
  RanAway() : std::runtime_error("the test ran away in virtual time") {}
};

// Unlike testsupport::FakeHost, input arrives at set virtual times whatever the program polls,
// and a held key repeats on timer polls, as the kit's timing and auto-repeat tests need.
class ScriptedHost : public pc::Host {
 public:
  // Every poll lets this much virtual time pass.
  static constexpr double kPollStep = 0.001;

  double Seconds() override { return now_; }
  void Poll(pc::Pc& pc, pc::PollKind kind) override;
  void Tone(int, double) override {}

  // Runs action at virtual time t (seconds), from the first poll at or after it.
  void At(double t, std::function<void(pc::Pc&)> action);
  // Pushes a keystroke into the keyboard queue at virtual time t.
  void KeyAt(double t, pc::Keystroke key);
  // From the first keyboard poll on until time `until`, every keyboard poll finds key waiting,
  // like a key held down with auto-repeat; at most `count` of them.
  void HoldKey(pc::Keystroke key, double until, int count = 1 << 30);
  int heldKeysDelivered = 0;

  // Moves the clock on; the run-away limit counts from here.
  void SetTime(double t) {
    now_ = t;
    limit = t + 60.0;
  }
  double Now() const { return now_; }
  // The BIOS tick count now.
  uint32_t Ticks() const;

  double limit = 60.0;

 private:
  double now_ = 0.001;
  testsupport::TimedScript script_;
  pc::Keystroke held_{};
  double heldUntil_ = -1;
  int heldLeft_ = 0;
};

// The kit started on an 80 x 25 colour screen, with or without a mouse.
class KitMachine {
 public:
  explicit KitMachine(bool mouse = false);
  ~KitMachine();
  KitMachine(const KitMachine&) = delete;
  KitMachine& operator=(const KitMachine&) = delete;

  ScriptedHost host;
  std::unique_ptr<pc::Pc> machine;

  uint16_t Cell(int row, int column) const;  // 1-based
  int Char(int row, int column) const { return Cell(row, column) & 0xFF; }
  int Attr(int row, int column) const { return Cell(row, column) >> 8; }
  // The characters of rows top..bottom, columns left..right, one line per row (UTF-8).
  std::string Text(int top, int left, int bottom, int right) const;
  // The characters of one row piece as plain bytes.
  std::string Row(int row, int left, int right) const;
};

// Compares a rendered screen piece with the expected one and names the differing cells.
::testing::AssertionResult SameScreen(const std::string& expected, const std::string& actual);

// A keystroke by its script name (Enter, Esc, Tab, ShiftTab, Up, CtrlPgUp, Ctrl+A, "x", ...).
pc::Keystroke Key(const std::string& name);

}  // namespace kit2test
