// The mouse-kit test machine: timed script, start-up, screen readings and window helpers.
#include "tests/kit3/kit3_support.h"

#include <string>

#include "host/keys.h"
#include "kit/kit.h"
#include "platform/machine.h"

namespace kit3test {

namespace {

// F10 ends a scripted run: a hot key the kit returns as an event of its own.
constexpr uint8_t kEndScan = 68;

}  // namespace

// Drives the kit with mouse and keyboard input scripted in virtual time, and reads back the events
// and the screen. Tests schedule moves, presses and keys on the host, then call Run, which waits
// in the kit while each poll advances the clock and plays the entries that are due. An end key
// scheduled by Run bounds the wait.
void MouseHost::Poll(pc::Pc& machine, pc::PollKind) {
  now += kPollStep;
  if (now > limit) throw RanAway{};
  script_.RunDue(machine, now);
  // The watcher runs last, so it sees the input delivered by this same poll.
  if (watch) watch(machine);
}

void MouseHost::At(double t, std::function<void(pc::Pc&)> action) {
  script_.At(t, std::move(action));
}

MouseKitTest::MouseKitTest() {
  pc::Options options;
  options.mouse = true;
  machine = std::make_unique<pc::Pc>(host, options);
  testsupport::StartKitOnClearScreen(*machine);
  kit::HotKeyTable.Create(2, 2, 1, 0, 0);
  // The hot key is entered as a negative scan code, matching the extended key that Run pushes; the
  // second column is the event it yields.
  kit::HotKeyTable(1, 1) = -kEndScan;
  kit::HotKeyTable(1, 2) = kScriptEnd;
}

MouseKitTest::~MouseKitTest() {
  platform::Detach();
}

void MouseKitTest::MoveAt(double t, int row, int column) {
  // Cells are eight pixels wide and high here: row 5, column 11 becomes x 80, y 32.
  host.At(t, [row, column](pc::Pc& m) { m.Mouse().MoveTo((column - 1) * 8, (row - 1) * 8); });
}

void MouseKitTest::PressAt(double t, int button) {
  host.At(t, [button](pc::Pc& m) { m.Mouse().Press(button); });
}

void MouseKitTest::ReleaseAt(double t, int button) {
  host.At(t, [button](pc::Pc& m) { m.Mouse().Release(button); });
}

void MouseKitTest::KeyAt(double t, pc::Keystroke key) {
  host.At(t, [key](pc::Pc& m) { m.Keys().Push(key); });
}

double MouseKitTest::ClickAt(double t, int row, int column, double hold) {
  // The pointer arrives before the press, and the release time is returned so that further input
  // can follow it. A click at 1.0 held for 0.1 presses at 1.005 and returns 1.105.
  MoveAt(t, row, column);
  PressAt(t + 0.005, 0);
  ReleaseAt(t + 0.005 + hold, 0);
  return t + 0.005 + hold;
}

int MouseKitTest::Run(double seconds) {
  const int generation = ++runGeneration_;
  host.At(host.now + seconds, [this, generation](pc::Pc& m) {
    // An event may end a run before its end key is due, and that entry stays in the script. The
    // counter rises at the start and end of each run, so the first run's entry holds 1, finds 3
    // during the second and pushes nothing.
    if (generation == runGeneration_) m.Keys().Push(host::ExtendedKey(kEndScan));
  });
  int event = 0;
  kit::WaitForEvent(event);
  ++runGeneration_;
  return event;
}

uint16_t MouseKitTest::Cell(int row, int column) {
  // The pointer is drawn into the screen cells, so it is lifted while they are read.
  machine->Mouse().Undraw();
  const uint16_t word = machine->Vid().Cell(row - 1, column - 1);
  machine->Mouse().Redraw();
  return word;
}

std::vector<uint16_t> MouseKitTest::Screen() {
  machine->Mouse().Undraw();
  std::vector<uint16_t> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) cells.push_back(machine->Vid().Cell(row, column));
  }
  machine->Mouse().Redraw();
  return cells;
}

std::string MouseKitTest::Text(int top, int left, int bottom, int right) {
  return testsupport::CellText(top, left, bottom, right, [this](int row, int column) {
    return static_cast<uint8_t>(Char(row, column));
  });
}

void MouseKitTest::Pattern() {
  machine->Mouse().Undraw();
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // Neighbouring cells differ in character, so shifted content shows up. Row 1, column 4 gets
      // 'a' + 11 = 'l' with attribute 0x16.
      const int ch = 'a' + (row * 7 + column) % 26;
      const int attr = ((column / 3) % 8) << 4 | ((row + column) % 15 + 1);
      machine->Vid().SetCell(row, column, static_cast<uint16_t>(attr << 8 | ch));
    }
  }
  machine->Mouse().Redraw();
}

int MouseKitTest::Window(int top, int left, int bottom, int right, int kind, bool closeBox,
                         bool movable, bool resizable) {
  // Blankwin takes these by reference, hence the locals. A negative background makes the window
  // immovable and a negative foreground fixes its size.
  int l = left, background = movable ? 1 : -1, foreground = resizable ? 15 : -15, style = 1;
  int boxColour = 14, k = kind;
  return kit::Blankwin(top, l, bottom, right, background, foreground, style, boxColour,
                       closeBox ? 1 : 0, k);
}

int MouseKitTest::List(int top, int left, int bottom, int right, int count, int kind) {
  std::vector<std::string> lines(1);
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return kit::OpenScrollWindow(top, left, bottom, right, 1, 15, 1, 14, lines, 1, 2,
                               bottom - top - 1, right - left - 2, 1, kind);
}

int& Field(int f) {
  // The reference allows writing to the table, and it belongs to whichever slot is current at the
  // call.
  return kit::WindowTable(kit::CurrentSlot, f);
}

}  // namespace kit3test
