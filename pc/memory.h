// Real-mode memory: 1 MiB that every access wraps around.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include "pc/regs.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 1u << 20;
// The segment the program's own data lives in (DS and ES when a register block says FFFFh).
inline constexpr uint16_t kProgramSegment = 0x1000;

// 1 MiB of real-mode memory. Every access wraps at 1 MiB, so no address reaches outside.
class Memory {
 public:
  // calloc: the system hands out a block this large as zeroed pages on first touch, so the
  // memory a run never uses costs neither clearing nor page faults.
  Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) * 16u + offset) & (kMemorySize - 1);
  }
  uint8_t Read8(uint32_t linear) const { return bytes_[linear & (kMemorySize - 1)]; }
  void Write8(uint32_t linear, uint8_t v) { bytes_[linear & (kMemorySize - 1)] = v; }
  uint16_t Read16(uint32_t linear) const {
    return static_cast<uint16_t>(Read8(linear) | Read8(linear + 1) << 8);
  }
  void Write16(uint32_t linear, uint16_t v) {
    Write8(linear, Low(v));
    Write8(linear + 1, High(v));
  }
  // Copies bytes out of / into memory, wrapping at 1 MiB like every other access.
  void ReadBlock(uint32_t linear, std::span<uint8_t> out) const;
  void WriteBlock(uint32_t linear, std::span<const uint8_t> in);
  void Fill(uint32_t linear, size_t count, uint8_t value);
  // Writes `value` into `words` consecutive words, as that many Write16 calls would.
  void FillWords(uint32_t linear, size_t words, uint16_t value);
  std::span<uint8_t> Raw() { return {bytes_.get(), kMemorySize}; }
  std::span<const uint8_t> Raw() const { return {bytes_.get(), kMemorySize}; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace pc
