// Real-mode memory: 1 MiB that every access wraps around.
#pragma once

#include <array>
#include <bitset>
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
//
// A fill that covers whole 4 KiB pages (a video mode's screen clear) only notes their bytes: a
// page is written out when something writes into it or takes it as a span, and reads of it
// meanwhile give the noted bytes. The screen pages a run never uses cost neither the filling
// nor the page faults.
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
  uint8_t Read8(uint32_t linear) const {
    linear &= kMemorySize - 1;
    if (pending_[linear >> kPageBits]) [[unlikely]] {
      return pattern_[linear >> kPageBits][linear & 1];
    }
    return bytes_[linear];
  }
  void Write8(uint32_t linear, uint8_t v) {
    linear &= kMemorySize - 1;
    if (pending_[linear >> kPageBits]) [[unlikely]]
      WriteOut(linear >> kPageBits);
    bytes_[linear] = v;
  }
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
  // `count` bytes from `linear` on as they are, to read or write in place; a span reaching past
  // 1 MiB is cut there.
  std::span<uint8_t> Span(uint32_t linear, size_t count);
  std::span<const uint8_t> Span(uint32_t linear, size_t count) const;
  // All of memory as it is.
  std::span<uint8_t> Raw() {
    WriteOutAll();
    return {bytes_.get(), kMemorySize};
  }
  std::span<const uint8_t> Raw() const {
    WriteOutAll();
    return {bytes_.get(), kMemorySize};
  }

 private:
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPages = kMemorySize >> kPageBits;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Writes out the noted bytes of a page (or of every page a range touches, or of all).
  void WriteOut(uint32_t page) const;
  void WriteOut(uint32_t linear, size_t count) const;
  void WriteOutAll() const;
  // Fills as written, byte by byte or word by word.
  void FillBytes(uint32_t linear, size_t count, uint8_t value);
  void FillWordsAsWritten(uint32_t linear, size_t words, uint16_t value);
  // The whole pages [first, end) inside [linear, linear + count); false when there are none
  // or the range wraps at 1 MiB.
  static bool WholePages(uint32_t linear, size_t count, uint32_t& first, uint32_t& end);
  // Notes the pages [first, end) as filled: at even addresses with even, at odd ones with odd.
  void Note(uint32_t first, uint32_t end, uint8_t even, uint8_t odd);
  std::unique_ptr<uint8_t[], Free> bytes_;
  mutable std::bitset<kPages> pending_;
  std::array<std::array<uint8_t, 2>, kPages> pattern_{};
};

}  // namespace pc
