// The emulated PC: memory, BIOS data area, video adapter, keyboard, timer, mouse driver and DOS,
// owned by one Pc object. Nothing here reads the wall clock; time comes from the Host.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/regs.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 1u << 20;
inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint16_t kGraphicsSegment = 0xA000;
// The segment the program's own data lives in (DS and ES when a register block says FFFFh).
inline constexpr uint16_t kProgramSegment = 0x1000;
// BIOS timer: 1193182 / 65536 ticks a second.
inline constexpr double kTicksPerSecond = 18.2065;

enum class AdapterKind { Mono, Cga, Ega, Vga, Mcga };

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
  // The program is about to switch the video mode (INT 10h function 0) to `mode`, another
  // mode than the one on; the screen still shows the old one.
  virtual void ModeChanging(Pc& pc, uint8_t mode) {
    (void)pc;
    (void)mode;
  }
};

// 1 MiB of real-mode memory. Every access wraps at 1 MiB, so no address reaches outside.
class Memory {
 public:
  Memory() : bytes_(kMemorySize, 0) {}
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
  std::span<uint8_t> Raw() { return bytes_; }
  std::span<const uint8_t> Raw() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct Keystroke {
  uint8_t ch = 0;    // character code, 0 for an extended key
  uint8_t scan = 0;  // PC scan code
};

// The BIOS keyboard queue: room for 15 keystrokes, like the BIOS's 16-word ring buffer.
inline constexpr size_t kKeyboardCapacity = 15;

class Keyboard {
 public:
  // `beeper` gets the short tone of a key that finds the queue full (may be null).
  explicit Keyboard(Host* beeper = nullptr) : beeper_(beeper) {}
  // Returns false when the queue was full: the key is dropped with a short tone.
  bool Push(Keystroke k);
  std::optional<Keystroke> Peek() const;
  std::optional<Keystroke> Pop();
  bool Empty() const { return queue_.empty(); }
  void Clear() { queue_.clear(); }
  size_t Size() const { return queue_.size(); }

 private:
  Host* beeper_;
  std::deque<Keystroke> queue_;
};

// The video adapter: text mode 3 (80 x 25 at B800) and mode 13h (320 x 200 x 256 at A000).
// Colours: in text mode a cell colour c (0..15) shows as dac[attributePalette[c]]; the text
// mode DAC holds the 64 EGA colours (entry n is the rgbRGB colour n), so attributePalette can
// also be turned into RGB straight from its bits. In mode 13h a pixel p shows as dac[p].
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;

struct VideoState {
  AdapterKind kind = AdapterKind::Vga;
  uint8_t mode = 3;
  bool blink = true;  // attribute bit 7 blinks; false: bit 7 selects a bright background
  std::array<uint8_t, 16> attributePalette{};     // 6-bit EGA colours rgbRGB
  std::array<std::array<uint8_t, 3>, 256> dac{};  // 6-bit red, green, blue
  uint8_t cursorRow = 0, cursorColumn = 0;        // 0-based
  uint8_t cursorStart = 6, cursorStop = 7;        // scan lines
  bool cursorVisible = true;
  uint64_t generation = 0;  // bumped on every change a front end should redraw for
};

class Video {
 public:
  explicit Video(Memory& memory, AdapterKind kind);
  VideoState& State() { return state_; }
  const VideoState& State() const { return state_; }
  bool GraphicsMode() const { return state_.mode == 0x13; }
  // INT 10h AH=00h, modes 3 and 13h. Returns false (nothing changes) when the adapter cannot
  // show the mode (only VGA and MCGA have mode 13h). Switching to the other mode clears its
  // screen and loads its default palettes, blinking and cursor, as the BIOS does; selecting
  // the mode that is on keeps the screen and all settings. Mouse drivers are not told: INT 10h
  // through Pc::Interrupt takes the mouse cursor out and puts it back around the switch.
  bool SetMode(uint8_t mode);
  // Whether SetMode would switch to `mode` (3, and 13h on VGA and MCGA).
  bool CanShow(uint8_t mode) const;
  int Columns() const { return GraphicsMode() ? 40 : 80; }
  // Text cells (row, column 0-based) in the active page.
  uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, uint16_t word);
  // INT 10h AH=06h/07h (0-based corners, clipped to the screen). lines 0, or more lines than
  // the rectangle has rows, blanks it all. In mode 13h it moves 8 x 8 cells of pixels and
  // blankAttribute is the fill colour.
  void Scroll(bool up, int lines, uint8_t blankAttribute, int top, int left, int bottom, int right);
  // BIOS character output in either mode: in mode 13h the 8 x 8 font in 40 x 25 cells,
  // drawn in colour `attribute` (foreground index) on colour 0.
  void WriteChar(int row, int column, uint8_t ch, uint8_t attribute);
  // INT 10h AH=0Eh: writes at the cursor and moves it on; BEL, BS, LF and CR act as controls
  // (BEL is left to the caller). Scrolls the screen up at the bottom.
  void Teletype(uint8_t ch, uint8_t colour);
  // Byte offset of the active page (the word at 0000:044E).
  uint16_t PageOffset() const;
  void SetCursor(int row, int column);
  void SetCursorShape(uint8_t start, uint8_t stop, bool visible);
  // 8 x 8 glyph rows of the ROM font (CP437), top row first, bit 7 the leftmost pixel.
  static const std::array<std::array<uint8_t, 8>, 256>& Font8x8();
  // The palettes a mode set loads.
  static std::array<std::array<uint8_t, 3>, 256> DefaultTextDac();
  static std::array<std::array<uint8_t, 3>, 256> DefaultGraphicsDac();
  static constexpr std::array<uint8_t, 16> kDefaultAttributePalette = {
      0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  void Touch() { ++state_.generation; }

 private:
  void LoadModeDefaults(uint8_t mode);
  void MirrorToBiosData();
  void ScrollGraphics(bool up, int lines, uint8_t colour, int top, int left, int bottom, int right);
  Memory& memory_;
  VideoState state_;
};

// The INT 33h mouse driver with its software text cursor.
struct MouseState {
  bool installed = true;
  int showCount = -1;  // the cursor is shown while this is 0
  int x = 0, y = 0;    // virtual units: 640 x 200, 8 per text cell
  int buttons = 0;     // bit 0 left, bit 1 right, bit 2 middle
  std::array<int, 3> pressCount{}, pressX{}, pressY{};
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
  uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
  bool drawn = false;  // the cursor is drawn into text memory
  uint32_t drawnAt = 0;
  uint16_t savedCell = 0;
  bool changedSinceStatus = false;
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
