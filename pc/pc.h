// The emulated PC: memory, BIOS data area, video adapter, keyboard, timer, mouse driver and DOS,
// owned by one Pc object. Nothing here reads the wall clock; time comes from the Host.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/regs.h"
#include "pc/video.h"

namespace pc {

// BIOS timer: 1193182 / 65536 ticks a second.
inline constexpr double kTicksPerSecond = 18.2065;

// What the program was doing when it found nothing to do: the host may deliver input or let
// time pass.
// Mouse: a status request (INT 33h function 3) that found nothing changed. MouseButtons: a
// button press request (function 5) that found no new press; drawing code makes those too
// (showing the cursor asks for the left button's presses), so they do not mean the program is
// waiting for the user. Pause: a keyboard poll inside a pause that ends by itself after a set
// time (or at a key); a front end that is being closed may let such a pause run out at once.
enum class PollKind { Keyboard, Mouse, Timer, MouseButtons, Pause };

class Pc;

// Implemented by the front ends (headless, window, terminal).
class Host {
 public:
  virtual ~Host() = default;
  // Seconds since the machine was switched on; never goes backwards.
  virtual double Seconds() = 0;
  // The program polled the keyboard, the mouse or the timer and found nothing new.
  virtual void Poll(Pc& pc, PollKind kind) = 0;
  // A tone of the given frequency (a beep is 800 Hz for a quarter second).
  virtual void Tone(int frequencyHz, double seconds) = 0;
  // The program waits inside a long call of the host's own (a picture being made as a file is
  // opened), called a few times a second while it lasts: a front end keeps its window or
  // terminal answering here, and may end the run by throwing as from Poll. No time passes for
  // the program.
  virtual void Busy(Pc& pc) { (void)pc; }
  // The program is about to switch the video mode (INT 10h function 0) to `mode`, another
  // mode than the one on; the screen still shows the old one.
  virtual void ModeChanging(Pc& pc, uint8_t mode) {
    (void)pc;
    (void)mode;
  }
};

struct Options {
  AdapterKind adapter = AdapterKind::Vga;
  bool mouse = true;
  uint8_t equipment = 0x21;  // one floppy drive, 80 x 25 colour
  DosConfig dos;
};

class Pc {
 public:
  Pc(Host& host, Options options);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Host& HostPort() { return host_; }
  Memory& Mem() { return memory_; }
  Video& Vid() { return video_; }
  Keyboard& Keys() { return keyboard_; }
  MouseDriver& Mouse() { return mouse_; }
  Dos& Disk() { return dos_; }
  const Options& Config() const { return options_; }

  // Byte and word access as the program sees it: reading the timer tick count brings the
  // BIOS data area up to date and counts as a timer poll.
  uint8_t Peek(uint16_t segment, uint16_t offset);
  void Poke(uint16_t segment, uint16_t offset, uint8_t value);
  uint16_t PeekWord(uint16_t segment, uint16_t offset);
  void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
  // Copies count bytes in increasing address order (a memory-to-memory block move).
  void MoveBlock(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destSegment,
                 uint16_t destOffset, uint32_t count);

  // Timer ticks since power-on (the BIOS count at 0040:006C is this, modulo 1573040).
  uint32_t Ticks();
  void SyncTimer();

  // Keyboard read as the BIOS gives it: a read that finds the queue empty polls the host once
  // and reports nothing; a key the host delivers then waits for the next read.
  std::optional<Keystroke> ReadKey();
  std::optional<Keystroke> PeekKey();
  // A key typed on the host keyboard; false (and a short tone) when the queue is full.
  bool PushKey(Keystroke k) { return keyboard_.Push(k); }

  InterruptResult Interrupt(uint8_t number, Regs& regs);
  void Tone(int frequencyHz, double seconds) { host_.Tone(frequencyHz, seconds); }

 private:
  void Int10(Regs& r);
  void Int10Palette(Regs& r);
  void NoteVideoWrite(uint32_t linear);
  bool TouchesTimer(uint32_t linear, uint32_t size) const;
  Host& host_;
  Options options_;
  Memory memory_;
  Video video_;
  Keyboard keyboard_;
  MouseDriver mouse_;
  Dos dos_;
};

}  // namespace pc
