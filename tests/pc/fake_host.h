// A host for machine tests: a clock the test sets, and a record of polls and tones.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace pctest {

// Unlike testsupport::FakeHost, the clock stands still and no input is handed out: a device
// test sets the time and the input itself, and sees exactly which polls were made.
class FakeHost : public pc::Host {
 public:
  double Seconds() override { return seconds; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override {
    ++polls[static_cast<int>(kind)];
    if (onPoll) onPoll(machine, kind);
  }
  void Tone(int frequencyHz, double duration) override {
    tones.emplace_back(frequencyHz, duration);
  }

  void ModeChanging(pc::Pc& machine, uint8_t mode) override {
    modeChanges.emplace_back(machine.Vid().State().mode, mode);
  }

  int PollCount(pc::PollKind kind) const { return polls[static_cast<int>(kind)]; }
  // Seconds at the middle of timer tick `tick`, clear of rounding at the tick's edges.
  static double AtTick(double tick) { return (tick + 0.5) / pc::kTicksPerSecond; }

  double seconds = 0;
  std::array<int, 5> polls{};
  // The modes asked for by ModeChanging, with the mode that was still on at the time.
  std::vector<std::pair<int, int>> modeChanges;
  std::vector<std::pair<int, double>> tones;
  std::function<void(pc::Pc&, pc::PollKind)> onPoll;
};

inline pc::Options WithAdapter(pc::AdapterKind kind, bool mouse = true) {
  pc::Options options;
  options.adapter = kind;
  options.mouse = mouse;
  return options;
}

// Interrupt `vector` with AX, BX, CX and DX set, the other registers 0.
inline pc::Regs Call(pc::Pc& machine, uint8_t vector, uint16_t ax, uint16_t bx, uint16_t cx,
                     uint16_t dx) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  machine.Interrupt(vector, r);
  return r;
}

// INT 10h.
inline pc::Regs Video(pc::Pc& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                      uint16_t dx = 0) {
  return Call(machine, 0x10, ax, bx, cx, dx);
}

// INT 33h.
inline pc::Regs Mouse(pc::Pc& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                      uint16_t dx = 0) {
  return Call(machine, 0x33, ax, bx, cx, dx);
}

}  // namespace pctest
