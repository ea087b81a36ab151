// The register-block interrupt call, word and block memory access, and the video, mouse and
// timer wrappers the window kit builds on.
#include "platform/interrupt.h"

#include "pc/bios_data.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/machine.h"

namespace platform {

// Shared by the wrappers below: each sets the registers its function uses and leaves the others as
// the previous call left them. Results must be read from OutRegs before the next wrapper runs.
RegisterBlock InRegs;
RegisterBlock OutRegs;

int BrightBackgrounds = 0;
int MaxBackColor = 7;
int ScreenCols = 80;
int ScreenRows = 25;

namespace {

// Carry, parity, auxiliary, zero, sign, trap, direction and overflow: never interrupt-enable.
constexpr uint16_t kLoadableFlags = 0x0FD5;
// In a DS or ES field, this value stands for the program's own segment.
constexpr uint16_t kOwnSegment = 0xFFFF;

void Call(int number) {
  SoftwareInterrupt(number, InRegs, OutRegs);
}

uint16_t Bytes(int high, int low) {
  return pc::Word(static_cast<uint8_t>(high), static_cast<uint8_t>(low));
}

// Takes rows and columns counted from 1 and passes them on counted from 0. The colour goes into
// the background half of the attribute for the blank lines: 1 becomes 0x10.
void ScrollRegion(uint8_t function, int lines, int colour, int top, int left, int bottom,
                  int right) {
  const int height = bottom - top + 1;
  // Scrolling by more than the region holds is cut to its height: rows 3 to 7 with 9 lines scroll
  // by 5. A count of 0 makes the BIOS blank the whole region.
  if (height < lines) {
    lines = height;
  } else if (lines < 0) {
    lines = 0;
  }
  InRegs.ax = Bytes(function, lines);
  InRegs.bx = Bytes(colour * 16 & 0xFF, 0);
  InRegs.cx = Bytes(top - 1, left - 1);
  InRegs.dx = Bytes(bottom - 1, right - 1);
  Call(0x10);
}

}  // namespace

// A number outside 0 to 255 is answered by setting it to -1, with no call made and `out`
// untouched; hence the reference parameter.
void SoftwareInterrupt(int& number, RegisterBlock& in, RegisterBlock& out) {
  if (number < 0 || number > 255) {
    number = -1;
    return;
  }
  for (;;) {
    // Registers are loaded afresh from `in` on each pass, so a retry does not start from what the
    // failed call left behind.
    pc::Regs r;
    r.ax = in.ax;
    r.bx = in.bx;
    r.cx = in.cx;
    r.dx = in.dx;
    r.si = in.si;
    r.di = in.di;
    r.flags = in.flags & kLoadableFlags;
    r.ds = in.ds == kOwnSegment ? pc::kProgramSegment : in.ds;
    r.es = in.es == kOwnSegment ? pc::kProgramSegment : in.es;
    if (Machine().Interrupt(static_cast<uint8_t>(number), r) ==
        pc::InterruptResult::CriticalError) {
      if (RaiseError(71)) {
        continue;
      }
      // Giving up leaves `out` as the caller had it, so a caller can preset a value there to
      // recognise this case. Inside a Step, RaiseError throws and this line is not reached.
      return;
    }
    out = {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags, r.ds, r.es};
    return;
  }
}

int ReadWord(int segment, int offset) {
  return Machine().PeekWord(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset));
}

void WriteWord(int segment, int offset, int value) {
  Machine().PokeWord(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset),
                     static_cast<uint16_t>(value));
}

// A zero or negative count moves nothing; the test comes before the cast, which would make a
// negative count huge.
void BlockMove(int sourceSegment, int sourceOffset, int destSegment, int destOffset,
               const int& count) {
  if (count > 0) {
    Machine().MoveBlock(static_cast<uint16_t>(sourceSegment), static_cast<uint16_t>(sourceOffset),
                        static_cast<uint16_t>(destSegment), static_cast<uint16_t>(destOffset),
                        static_cast<uint32_t>(count));
  }
}

int ProgramSegment() {
  return pc::kProgramSegment;
}

// Changes the meaning of the attribute's top bit from blinking to a bright background. The two
// variables record this for SetColor and its callers, with -1 as true.
void SetBrightBackgrounds() {
  InRegs.ax = 0x1003;
  InRegs.bx = 0;
  Call(0x10);
  BrightBackgrounds = -1;
  MaxBackColor = 15;
}

void GetVideoMode(int& columns, int& page, int& mode) {
  InRegs.ax = 0x0F00;
  Call(0x10);
  columns = pc::High(OutRegs.ax);
  page = OutRegs.bx;
  mode = pc::Low(OutRegs.ax);
}

// The BIOS keeps the number of the last row counted from 0, so 24 means 25 rows.
void GetScreenRows(int& rows) {
  rows = PeekByte(0, pc::bios::kRowsMinusOne) + 1;
}

void ScrollRegionUp(int lines, int colour, int top, int left, int bottom, int right) {
  ScrollRegion(0x06, lines, colour, top, left, bottom, right);
}

void ScrollRegionDown(int lines, int colour, int top, int left, int bottom, int right) {
  ScrollRegion(0x07, lines, colour, top, left, bottom, right);
}

// A bright background is passed on as the blink bit, which is 16 in the foreground number: colours
// 7 on 12 become 23 on 4.
void SetColor(int foreground, int background) {
  if (BrightBackgrounds != 0 && background > 7) {
    Console::SetColors(foreground + 16, background & 7);
  } else {
    Console::SetColors(foreground, background);
  }
}

// Inspects the vector before anything calls INT 33h. Each vector takes 4 bytes, so the segment
// half is at 0x33 * 4 + 2 = 0xCE. Returns -1 for present, 0 for absent.
int MouseDriverPresent() {
  const int segment = ReadWord(0, 0xCE);
  const int offset = ReadWord(0, pc::bios::kMouseVector);
  if (segment == 0 && offset == 0) {
    return 0;
  }
  // 207: a bare interrupt return, left where no driver is installed.
  return PeekByte(segment, offset) == 207 ? 0 : -1;
}

// Returns -1 when the driver answers, else 0 with `buttons` left unchanged.
int MouseReset(int& buttons) {
  InRegs.ax = 0;
  Call(0x33);
  if (OutRegs.ax != 0xFFFF) {
    return 0;
  }
  buttons = OutRegs.bx;
  return -1;
}

// The first call reads the left button's press count, which also clears it, so earlier clicks are
// not reported once the pointer appears.
void MouseShow() {
  InRegs.ax = 5;
  InRegs.bx = 0;
  Call(0x33);
  InRegs.ax = 1;
  Call(0x33);
}

// The driver counts hides, so two hides need two shows before the pointer is visible again.
void MouseHide() {
  InRegs.ax = 2;
  Call(0x33);
}

void MouseStatus(int& buttons, int& x, int& y) {
  InRegs.ax = 3;
  Call(0x33);
  buttons = OutRegs.bx;
  x = OutRegs.cx;
  y = OutRegs.dx;
}

// `button` goes in as the button to ask about and comes back as the current button state, so it
// must be set again before each call. Reading the count resets it in the driver. An invalid button
// ends the program.
void GetButtonPress(int& button, int& count, int& x, int& y) {
  if (button < 0 || button > 2) {
    Console::Beep();
    Console::PrintLine();
    Console::PrintLine("ERROR in GetButtonPress!");
    Console::Print("Invalid value for Button: ");
    Console::PrintNumber(button);
    Console::PrintLine();
    Console::PrintLine("Only values between 0 and 2 are valid.");
    EndProgram(1);
  }
  InRegs.ax = 5;
  InRegs.bx = static_cast<uint16_t>(button);
  Call(0x33);
  button = OutRegs.ax;
  count = OutRegs.bx;
  x = OutRegs.cx;
  y = OutRegs.dx;
}

void SetMouseColRange(int minimum, int maximum) {
  InRegs.ax = 7;
  InRegs.cx = static_cast<uint16_t>(minimum);
  InRegs.dx = static_cast<uint16_t>(maximum);
  Call(0x33);
}

void SetMouseRowRange(int minimum, int maximum) {
  InRegs.ax = 8;
  InRegs.cx = static_cast<uint16_t>(minimum);
  InRegs.dx = static_cast<uint16_t>(maximum);
  Call(0x33);
}

// BX = 0 selects the software cursor: the cell under the pointer is ANDed with the first mask,
// then XORed with the second.
void SetMouseTextCursor(int screenMask, int cursorMask) {
  InRegs.ax = 0x0A;
  InRegs.bx = 0;
  InRegs.cx = static_cast<uint16_t>(screenMask);
  InRegs.dx = static_cast<uint16_t>(cursorMask);
  Call(0x33);
}

void DelayTicks(const int& ticks) {
  // Counts above 255 could pass the highest reading the wrap allows and never end.
  const int count = ticks < 0 ? 0 : (ticks > 255 ? 255 : ticks);
  const int first = PeekByte(0, pc::bios::kTicks);
  int start = first;
  // Waits for the tick to change first, so the delay starts on a tick boundary; even a count of 0
  // waits for that change.
  while (start == first) {
    start = PeekByte(0, pc::bios::kTicks);
  }
  const int target = start + count;
  bool wrapped = false;
  for (;;) {
    int reading = PeekByte(0, pc::bios::kTicks);
    // Only the low byte of the tick count is read, so it falls back to 0 after 255. With start 250
    // and count 10 the target is 260; a reading of 4 after the wrap becomes 260 and ends the wait.
    // The flag stays set, since later readings may climb past start again.
    if (reading < start) {
      wrapped = true;
    }
    if (wrapped) {
      reading += 256;
    }
    if (target <= reading) {
      return;
    }
  }
}

}  // namespace platform
