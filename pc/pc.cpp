// The machine: BIOS data area, timer, direct memory access as the program sees it, keyboard
// reads and the software-interrupt dispatch.
#include "pc/pc.h"

#include <cmath>

#include "pc/bios_data.h"

namespace pc {

namespace {

using namespace bios;
// Ticks in a day: the BIOS count wraps to 0 at midnight.
constexpr uint32_t kTicksPerDay = 0x1800B0;
// Where the mouse driver's entry lies in the ROM area (any byte but a bare IRET, CFh).
constexpr uint16_t kRomSegment = 0xF000, kMouseEntryOffset = 0xE000;
constexpr uint32_t kVideoMemoryStart = 0xA0000, kVideoMemoryEnd = 0xC0000;

}  // namespace

Pc::Pc(Host& host, Options options)
    : host_(host),
      options_(std::move(options)),
      video_(memory_, options_.adapter),
      keyboard_(&host_),
      mouse_(*this, options_.mouse),
      dos_(memory_, options_.dos) {
  // The DOS byte at 0000:0504 (the letter a single floppy answers to) belongs to DOS, which
  // is built before this runs; fresh memory gives it 0, drive A:.
  memory_.Write16(kEquipment, options_.equipment);
  memory_.Write16(kMemoryKiB, 640);
  const bool mono = options_.adapter == AdapterKind::Mono;
  memory_.Write16(kCrtPort, mono ? 0x3B4 : 0x3D4);
  if (options_.mouse) {
    memory_.Write16(kMouseVector, kMouseEntryOffset);
    memory_.Write16(kMouseVector + 2, kRomSegment);
    // STI, IRET: a handler, not the bare IRET a system without a driver leaves.
    memory_.Write8(Memory::Linear(kRomSegment, kMouseEntryOffset), 0xFB);
    memory_.Write8(Memory::Linear(kRomSegment, kMouseEntryOffset + 1), 0xCF);
  } else {
    memory_.Write16(kMouseVector, 0);
    memory_.Write16(kMouseVector + 2, 0);
  }
  SyncTimer();
}

uint32_t Pc::Ticks() {
  const double seconds = host_.Seconds();
  if (!(seconds > 0)) return 0;
  // Wrapped before the conversion, which would overflow after some seven years of host time.
  return static_cast<uint32_t>(std::fmod(std::floor(seconds * kTicksPerSecond), 4294967296.0));
}

void Pc::SyncTimer() {
  const uint32_t count = Ticks() % kTicksPerDay;
  memory_.Write16(kTicks, static_cast<uint16_t>(count & 0xFFFF));
  memory_.Write16(kTicks + 2, static_cast<uint16_t>(count >> 16));
}

bool Pc::TouchesTimer(uint32_t linear, uint32_t size) const {
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t at = (linear + i) & (kMemorySize - 1);
    if (at >= kTicks && at < kTicks + 4) return true;
  }
  return false;
}

void Pc::NoteVideoWrite(uint32_t linear) {
  if (linear >= kVideoMemoryStart && linear < kVideoMemoryEnd) video_.MarkChanged();
}

uint8_t Pc::Peek(uint16_t segment, uint16_t offset) {
  const uint32_t at = Memory::Linear(segment, offset);
  if (!TouchesTimer(at, 1)) return memory_.Read8(at);
  SyncTimer();
  const uint8_t value = memory_.Read8(at);
  host_.Poll(*this, PollKind::Timer);
  return value;
}

uint16_t Pc::PeekWord(uint16_t segment, uint16_t offset) {
  // A word read stays inside its segment, like the processor's.
  const uint32_t low = Memory::Linear(segment, offset);
  const uint32_t high = Memory::Linear(segment, static_cast<uint16_t>(offset + 1));
  const bool timer = TouchesTimer(low, 1) || TouchesTimer(high, 1);
  if (timer) SyncTimer();
  const uint16_t value = Word(memory_.Read8(high), memory_.Read8(low));
  if (timer) host_.Poll(*this, PollKind::Timer);
  return value;
}

void Pc::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t at = Memory::Linear(segment, offset);
  memory_.Write8(at, value);
  NoteVideoWrite(at);
}

void Pc::PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  Poke(segment, offset, Low(value));
  Poke(segment, static_cast<uint16_t>(offset + 1), High(value));
}

void Pc::MoveBlock(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destSegment,
                   uint16_t destOffset, uint32_t count) {
  bool video = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t from = Memory::Linear(sourceSegment, static_cast<uint16_t>(sourceOffset + i));
    const uint32_t to = Memory::Linear(destSegment, static_cast<uint16_t>(destOffset + i));
    memory_.Write8(to, memory_.Read8(from));
    video = video || (to >= kVideoMemoryStart && to < kVideoMemoryEnd);
  }
  if (video) video_.MarkChanged();
}

// A read that finds the queue empty tells the host and reports nothing; whatever the host
// delivers then is seen by the next read. A loop that empties the queue therefore stops at the
// first empty read and never swallows a key that arrived because of that read.
std::optional<Keystroke> Pc::ReadKey() {
  if (keyboard_.Empty()) {
    host_.Poll(*this, PollKind::Keyboard);
    return std::nullopt;
  }
  return keyboard_.Pop();
}

std::optional<Keystroke> Pc::PeekKey() {
  if (keyboard_.Empty()) {
    host_.Poll(*this, PollKind::Keyboard);
    return std::nullopt;
  }
  return keyboard_.Peek();
}

InterruptResult Pc::Interrupt(uint8_t number, Regs& regs) {
  switch (number) {
    case 0x10:
      Int10(regs);
      return InterruptResult::Done;
    case 0x21:
      return dos_.Interrupt(regs);
    case 0x33:
      // Without a driver the vector is empty and nothing answers.
      if (options_.mouse) mouse_.Interrupt(regs);
      return InterruptResult::Done;
    default:
      return InterruptResult::Done;
  }
}

}  // namespace pc
