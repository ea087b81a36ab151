// The register block of a software interrupt and what the interrupt did.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint16_t kCarryFlag = 0x0001;

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

inline uint8_t Low(uint16_t w) {
  return static_cast<uint8_t>(w & 0xFF);
}
inline uint8_t High(uint16_t w) {
  return static_cast<uint8_t>(w >> 8);
}
inline uint16_t Word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

// What an interrupt did: most return normally; a DOS call that touched a drive that is not
// ready raises a critical error instead of coming back with its own result.
enum class InterruptResult { Done, CriticalError };

}  // namespace pc
