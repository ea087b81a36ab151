// A host for machine tests: a clock the test sets, and a record of polls and tones.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace pctest {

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

  int PollCount(pc::PollKind kind) const { return polls[static_cast<int>(kind)]; }
  // Seconds at the middle of timer tick `tick`, clear of rounding at the tick's edges.
  static double AtTick(double tick) { return (tick + 0.5) / pc::kTicksPerSecond; }

  double seconds = 0;
  std::array<int, 4> polls{};
  std::vector<std::pair<int, double>> tones;
  std::function<void(pc::Pc&, pc::PollKind)> onPoll;
};

inline pc::Options WithAdapter(pc::AdapterKind kind, bool mouse = true) {
  pc::Options options;
  options.adapter = kind;
  options.mouse = mouse;
  return options;
}

// INT 10h with AX (and BX) set, the other registers 0.
inline pc::Regs Video(pc::Pc& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                      uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  machine.Interrupt(0x10, r);
  return r;
}

inline pc::Regs Mouse(pc::Pc& machine, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                      uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  machine.Interrupt(0x33, r);
  return r;
}

}  // namespace pctest
