// The INT 33h mouse driver: position, buttons, limits and the software text cursor.
#include "pc/mouse.h"

#include <algorithm>
#include <utility>

#include "pc/pc.h"

namespace pc {

namespace {

constexpr int kButtons = 3;

int Signed(uint16_t v) {
  return static_cast<int16_t>(v);
}

}  // namespace

MouseDriver::MouseDriver(Pc& pc, bool installed) : pc_(pc) {
  state_.installed = installed;
  state_.x = kMouseWidth / 2;
  state_.y = kMouseHeight / 2;
}

void MouseDriver::Reset() {
  Undraw();
  const int buttons = state_.buttons;  // what is held down stays down
  const bool installed = state_.installed;
  state_ = MouseState{};
  state_.installed = installed;
  state_.buttons = buttons;
  state_.x = kMouseWidth / 2;
  state_.y = kMouseHeight / 2;
}

void MouseDriver::Clamp() {
  state_.x = std::clamp(state_.x, state_.minX, state_.maxX);
  state_.y = std::clamp(state_.y, state_.minY, state_.maxY);
}

void MouseDriver::Changed() {
  state_.changedSinceStatus = true;
}

void MouseDriver::MoveTo(int x, int y) {
  const int oldX = state_.x, oldY = state_.y;
  state_.x = x;
  state_.y = y;
  Clamp();
  if (state_.x == oldX && state_.y == oldY) return;
  Changed();
  Undraw();
  Redraw();
}

void MouseDriver::Press(int button) {
  if (button < 0 || button >= kButtons) return;
  state_.buttons |= 1 << button;
  ++state_.pressCount[button];
  state_.pressX[button] = state_.x;
  state_.pressY[button] = state_.y;
  Changed();
}

void MouseDriver::Release(int button) {
  if (button < 0 || button >= kButtons) return;
  state_.buttons &= ~(1 << button);
  Changed();
}

void MouseDriver::Undraw() {
  if (!state_.drawn) return;
  state_.drawn = false;
  Memory& memory = pc_.Mem();
  // A cell the program has written over since the cursor was drawn keeps what it wrote.
  const uint16_t image =
      static_cast<uint16_t>((state_.savedCell & state_.screenMask) ^ state_.cursorMask);
  if (memory.Read16(state_.drawnAt) == image) {
    memory.Write16(state_.drawnAt, state_.savedCell);
    pc_.Vid().MarkChanged();
  }
}

void MouseDriver::Redraw() {
  if (!CursorShown() || state_.drawn || pc_.Vid().GraphicsMode()) return;
  const int column = std::clamp(state_.x / kMouseUnitsPerCell, 0, kTextColumns - 1);
  const int row = std::clamp(state_.y / kMouseUnitsPerCell, 0, kTextRows - 1);
  Memory& memory = pc_.Mem();
  const uint16_t offset =
      static_cast<uint16_t>(pc_.Vid().PageOffset() + (row * kTextColumns + column) * 2);
  state_.drawnAt = Memory::Linear(kTextSegment, offset);
  state_.savedCell = memory.Read16(state_.drawnAt);
  memory.Write16(state_.drawnAt,
                 static_cast<uint16_t>((state_.savedCell & state_.screenMask) ^ state_.cursorMask));
  state_.drawn = true;
  pc_.Vid().MarkChanged();
}

void MouseDriver::Interrupt(Regs& r) {
  switch (r.ax) {
    case 0x00:  // reset
      Reset();
      r.ax = 0xFFFF;
      r.bx = kButtons;
      break;
    case 0x01:  // show
      if (state_.showCount < 0) ++state_.showCount;
      Redraw();
      break;
    case 0x02:  // hide
      Undraw();
      --state_.showCount;
      break;
    case 0x03: {  // status
      r.bx = static_cast<uint16_t>(state_.buttons);
      r.cx = static_cast<uint16_t>(state_.x);
      r.dx = static_cast<uint16_t>(state_.y);
      ++state_.statusReads;
      const bool changed = std::exchange(state_.changedSinceStatus, false);
      if (!changed) pc_.HostPort().Poll(pc_, PollKind::Mouse);
      break;
    }
    case 0x04:  // set position
      state_.x = Signed(r.cx);
      state_.y = Signed(r.dx);
      Clamp();
      Undraw();
      Redraw();
      break;
    case 0x05: {  // button press information
      const int button = r.bx;
      const uint16_t down = static_cast<uint16_t>(state_.buttons);
      if (button >= kButtons) {
        r.ax = down;
        r.bx = r.cx = r.dx = 0;
        break;
      }
      const int count = std::exchange(state_.pressCount[button], 0);
      r.ax = down;
      r.bx = static_cast<uint16_t>(count);
      r.cx = static_cast<uint16_t>(state_.pressX[button]);
      r.dx = static_cast<uint16_t>(state_.pressY[button]);
      if (count == 0) pc_.HostPort().Poll(pc_, PollKind::MouseButtons);
      break;
    }
    case 0x07:    // horizontal limits
    case 0x08: {  // vertical limits
      int low = Signed(r.cx), high = Signed(r.dx);
      if (low > high) std::swap(low, high);
      if (r.ax == 0x07) {
        state_.minX = low;
        state_.maxX = high;
      } else {
        state_.minY = low;
        state_.maxY = high;
      }
      Undraw();
      Clamp();
      Redraw();
      break;
    }
    case 0x0A:  // text cursor: BX 0 selects the software cursor with its two masks
      if (r.bx == 0) {
        Undraw();
        state_.screenMask = r.cx;
        state_.cursorMask = r.dx;
        Redraw();
      }
      break;
    default:
      break;
  }
}

}  // namespace pc
