// Where the BIOS and DOS keep the machine's state in low memory, as offsets in segment 0 (the
// BIOS data area proper starts at 0040:0000, that is 0000:0400). The machine keeps these bytes
// current; the program reads some of them directly, as programs for this PC do.
#pragma once

#include <cstdint>

namespace pc::bios {

// Interrupt vectors: four bytes each, offset then segment.
inline constexpr uint16_t Vector(int number) {
  return static_cast<uint16_t>(number * 4);
}
inline constexpr uint16_t kMouseVector = Vector(0x33);  // 0000:00CC

inline constexpr uint16_t kEquipment = 0x410;       // word: installed hardware, bits 4-5 the video
inline constexpr uint16_t kMemoryKiB = 0x413;       // word: KiB of conventional memory
inline constexpr uint16_t kVideoMode = 0x449;       // byte: the current video mode
inline constexpr uint16_t kColumns = 0x44A;         // word: text columns
inline constexpr uint16_t kPageSize = 0x44C;        // word: bytes in one video page
inline constexpr uint16_t kPageOffset = 0x44E;      // word: offset of the active page
inline constexpr uint16_t kCursorPosition = 0x450;  // eight words: column, row per page
inline constexpr uint16_t kCursorShape = 0x460;     // word: stop line, start line
inline constexpr uint16_t kActivePage = 0x462;      // byte: the page shown
inline constexpr uint16_t kCrtPort = 0x463;  // word: CRT controller port, 3B4h mono, 3D4h colour
inline constexpr uint16_t kTicks = 0x46C;    // dword: timer ticks since midnight
inline constexpr uint16_t kRowsMinusOne = 0x484;  // byte: text rows less one
inline constexpr uint16_t kCharHeight = 0x485;    // word: scan lines per character
// DOS's byte: which letter, A: (0) or B: (1), a single floppy drive answers to now.
inline constexpr uint16_t kSingleFloppy = 0x504;

}  // namespace pc::bios
