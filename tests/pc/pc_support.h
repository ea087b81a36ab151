// What machine tests share: the host with a clock the test sets, and interrupt calls by
// register.
#pragma once

#include "pc/pc.h"
#include "tests/support/support.h"

namespace pctest {

// Device tests run on the tests' one host with its clock standing still: the test sets the
// time and the input itself, and sees exactly which polls were made.
using testsupport::VirtualHost;
inline constexpr auto kStill = VirtualHost::Clock::Still;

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
