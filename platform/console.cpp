// Console: text output with the cursor kept in the adapter's state, the keyboard, line input,
// tones and the text palette; byte access to the machine's memory.
#include "platform/console.h"

#include <algorithm>
#include <utility>

#include "pc/bios_data.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/state.h"

namespace platform {
namespace {

ConsoleState& console = Services.console;

// BASIC keeps typed lines to 255 characters.
constexpr size_t kMaxInput = 255;

pc::VideoState& State() {
  return Machine().Vid().State();
}

int Rows() {
  return Machine().Mem().Read8(pc::bios::kRowsMinusOne) + 1;
}

int Columns() {
  return Machine().Vid().Columns();
}

uint8_t Attribute() {
  return static_cast<uint8_t>(((console.foreground & 16) != 0 ? 0x80 : 0) |
                              (console.background & 7) << 4 | (console.foreground & 15));
}

void SetCursorAt(int row0, int column0) {
  Machine().Vid().SetCursor(row0, column0);
}

// The whole screen moves up one text row; the new bottom row is blank in the current colours
// (colour 0 in the graphics mode).
void ScrollScreen() {
  pc::Video& video = Machine().Vid();
  video.Scroll(true, 1, video.GraphicsMode() ? 0 : Attribute(), 0, 0, Rows() - 1, Columns() - 1);
}

// Moves to column 1 of the next row, scrolling when there is none.
void NewLine() {
  const pc::VideoState& s = State();
  const int row0 = s.cursorRow;
  if (std::exchange(console.wrappedToRow, -1) == row0 && s.cursorColumn == 0) {
    return;
  }
  if (console.pendingWrap || row0 + 1 >= Rows()) {
    console.pendingWrap = false;
    ScrollScreen();
    SetCursorAt(Rows() - 1, 0);
  } else {
    SetCursorAt(row0 + 1, 0);
  }
}

void PutChar(uint8_t ch) {
  if (console.pendingWrap) {
    NewLine();
  }
  console.wrappedToRow = -1;
  const pc::VideoState& s = State();
  const int row0 = s.cursorRow;
  const int column0 = s.cursorColumn;
  pc::Video& video = Machine().Vid();
  if (video.GraphicsMode()) {
    video.WriteChar(row0, column0, ch, static_cast<uint8_t>(console.foreground));
  } else {
    video.SetCell(row0, column0, pc::Word(Attribute(), ch));
  }
  if (column0 + 1 < Columns()) {
    SetCursorAt(row0, column0 + 1);
  } else if (row0 + 1 < Rows()) {
    SetCursorAt(row0 + 1, 0);
    console.wrappedToRow = row0 + 1;
  } else {
    console.pendingWrap = true;
  }
}

// Takes back the last echoed character of a typed line.
void EraseBack() {
  const pc::VideoState& s = State();
  int row0 = s.cursorRow;
  int column0 = s.cursorColumn;
  if (console.pendingWrap) {
    console.pendingWrap = false;
  } else if (column0 > 0) {
    --column0;
  } else if (row0 > 0) {
    --row0;
    column0 = Columns() - 1;
  }
  SetCursorAt(row0, column0);
  PutChar(' ');
  console.pendingWrap = false;
  console.wrappedToRow = -1;
  SetCursorAt(row0, column0);
}

pc::Keystroke WaitKey() {
  for (;;) {
    if (auto key = Machine().ReadKey()) {
      return *key;
    }
  }
}

// Reads one line with echo until Enter; the cursor is shown while the user types.
std::string ReadLine() {
  const bool wasVisible = State().cursorVisible;
  Console::SetCursor(true);
  std::string line;
  for (;;) {
    const pc::Keystroke key = WaitKey();
    if (key.ch == 13) {
      break;
    }
    if (key.ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
    } else if (key.ch >= 32 && key.ch != 127 && line.size() < kMaxInput) {
      line.push_back(static_cast<char>(key.ch));
      PutChar(key.ch);
    }
  }
  NewLine();
  Console::SetCursor(wasVisible);
  return line;
}

bool CommaOutsideQuotes(const std::string& text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      return true;
    }
  }
  return false;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int PeekByte(int segment, int offset) {
  return Machine().Peek(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset));
}

void PokeByte(int segment, int offset, int value) {
  Machine().Poke(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset),
                 static_cast<uint8_t>(value));
}

namespace Console {

void SetTextMode() {
  console.pendingWrap = false;
  console.wrappedToRow = -1;
  if (Machine().Vid().GraphicsMode()) {
    pc::Regs r;
    r.ax = 0x0003;
    Machine().Interrupt(0x10, r);
  }
  // Display and active page 0.
  Machine().PokeWord(0, pc::bios::kPageOffset, 0);
  Machine().Poke(0, pc::bios::kActivePage, 0);
  Machine().Vid().MarkChanged();
}

void SetWidth(int columns, int rows) {
  // Only the 80 x 25 text screen exists.
  if (columns != 80 || (rows > 0 && rows != 25)) {
    RaiseError(5);
  }
}

void Clear() {
  console.pendingWrap = false;
  console.wrappedToRow = -1;
  pc::Video& video = Machine().Vid();
  video.Scroll(true, 0, video.GraphicsMode() ? 0 : Attribute(), 0, 0, Rows() - 1, Columns() - 1);
  SetCursorAt(0, 0);
}

void Locate(int row, int column) {
  if (row < 1 || row > Rows() || column < 1 || column > Columns()) {
    // Arguments out of range would fail again on a retry, so the call just gives up.
    RaiseError(5);
    return;
  }
  console.pendingWrap = false;
  console.wrappedToRow = -1;
  SetCursorAt(row - 1, column - 1);
}

void SetCursor(bool visible) {
  const pc::VideoState& s = State();
  Machine().Vid().SetCursorShape(s.cursorStart, s.cursorStop, visible);
}

void SetCursorShape(int startLine, int stopLine) {
  Machine().Vid().SetCursorShape(static_cast<uint8_t>(startLine), static_cast<uint8_t>(stopLine),
                                 State().cursorVisible);
}

void SetColors(int newForeground, int newBackground) {
  console.foreground = newForeground;
  console.background = newBackground;
}

void Print(const std::string& text) {
  for (char c : text) {
    PutChar(static_cast<uint8_t>(c));
  }
}

void PrintLine(const std::string& text) {
  Print(text);
  NewLine();
}

void PrintLine() {
  NewLine();
}

void PrintNumber(int n) {
  Print(NumberText(n) + " ");
}

std::string NumberText(int n) {
  return (n >= 0 ? " " : "") + std::to_string(n);
}

int CursorRow() {
  return State().cursorRow + 1;
}

int CursorColumn() {
  return State().cursorColumn + 1;
}

int ReadCell(int row, int column) {
  return pc::Low(Machine().Vid().Cell(row - 1, column - 1));
}

int ReadAttribute(int row, int column) {
  return pc::High(Machine().Vid().Cell(row - 1, column - 1));
}

std::string ReadKey() {
  const auto key = Machine().ReadKey();
  if (!key) {
    return "";
  }
  if (key->ch != 0) {
    return std::string(1, static_cast<char>(key->ch));
  }
  return std::string{'\0', static_cast<char>(key->scan)};
}

bool KeyTaken() {
  return Machine().ReadKey().has_value();
}

std::string InputLine(const std::string& prompt) {
  for (;;) {
    Print(prompt);
    std::string answer = TrimBlanks(ReadLine());
    if (!CommaOutsideQuotes(answer)) {
      return answer;
    }
    PrintLine("Redo from start");
  }
}

std::string InputRawLine(const std::string& prompt) {
  Print(prompt);
  return ReadLine();
}

void SetTextPalette(int attribute, int colour) {
  if (attribute < 0 || attribute > 15 || colour < 0 || colour > 63) {
    RaiseError(5);
    return;
  }
  pc::Regs r;
  r.ax = 0x1000;
  r.bx = pc::Word(static_cast<uint8_t>(colour), static_cast<uint8_t>(attribute));
  Machine().Interrupt(0x10, r);
}

void Beep() {
  Machine().Tone(800, 0.25);
}

void Sound(int frequency, int duration) {
  if (frequency > 0 && duration > 0) {
    Machine().Tone(frequency, duration / pc::kTicksPerSecond);
  }
}

void Sleep(int seconds) {
  pc::Pc& machine = Machine();
  pc::Host& host = machine.HostPort();
  const double end = host.Seconds() + seconds;
  while (machine.Keys().Empty()) {
    if (seconds > 0 && host.Seconds() >= end) {
      return;
    }
    host.Poll(machine, seconds > 0 ? pc::PollKind::Pause : pc::PollKind::Keyboard);
  }
}

}  // namespace Console
}  // namespace platform
