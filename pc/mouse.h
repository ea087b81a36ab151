// The INT 33h mouse driver with its software text cursor.
#pragma once

#include <array>
#include <cstdint>

#include "pc/regs.h"

namespace pc {

class Pc;

// The driver's virtual screen, whatever the video mode: 640 x 200 units, 8 x 8 to a text cell.
inline constexpr int kMouseWidth = 640, kMouseHeight = 200;
inline constexpr int kMouseUnitsPerCell = 8;

// The INT 33h mouse driver with its software text cursor.
struct MouseState {
  bool installed = true;
  int showCount = -1;  // the cursor is shown while this is 0
  int x = 0, y = 0;    // virtual units (kMouseWidth x kMouseHeight)
  int buttons = 0;     // bit 0 left, bit 1 right, bit 2 middle
  std::array<int, 3> pressCount{}, pressX{}, pressY{};
  int minX = 0, maxX = kMouseWidth - 1, minY = 0, maxY = kMouseHeight - 1;
  uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
  bool drawn = false;  // the cursor is drawn into text memory
  uint32_t drawnAt = 0;
  uint16_t savedCell = 0;
  bool changedSinceStatus = false;
  uint64_t statusReads = 0;  // status requests (function 3) so far
};

class MouseDriver {
 public:
  MouseDriver(Pc& pc, bool installed);
  MouseState& State() { return state_; }
  const MouseState& State() const { return state_; }
  // Host input: position in virtual units (clamped to the limits), buttons going down and up.
  void MoveTo(int x, int y);
  void Press(int button);
  void Release(int button);
  // INT 33h, AX = function.
  void Interrupt(Regs& r);
  // The cursor shows while the counter is 0 (and only in text mode).
  bool CursorShown() const { return state_.installed && state_.showCount == 0; }
  // Takes the cursor out of text memory and puts it back (used around mode changes).
  void Undraw();
  void Redraw();

 private:
  void Reset();
  void Clamp();
  void Changed();
  Pc& pc_;
  MouseState state_;
};

}  // namespace pc
