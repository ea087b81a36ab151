// A stand-in program for the terminal tests: it draws a known screen, echoes the keys and mouse
// actions it gets, and ends in the ways a real run can end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "host/terminal/terminal.h"

namespace {

void Write(pc::Pc& pc, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    pc.Vid().SetCell(row, column + static_cast<int>(i),
                     static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i])));
  }
}

void Line(pc::Pc& pc, int row, const std::string& text) {
  Write(pc, row, 0, text + std::string(80 - text.size(), ' '), 0x07);
}

std::string Hex(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

// Mode 13h with a grey picture and the selection frame's outline on it.
void ShowPicture(pc::Pc& pc) {
  pc::Regs r{};
  r.ax = 0x0013;
  pc.Interrupt(0x10, r);
  auto& s = pc.Vid().State();
  s.dac[7] = {32, 32, 32};
  s.dac[7 ^ 15] = {63, 63, 0};
  auto& m = pc.Mem();
  const uint32_t base = uint32_t{pc::kGraphicsSegment} * 16;
  for (int i = 0; i < 320 * 200; ++i) m.Write8(base + static_cast<uint32_t>(i), 7);
  const int x0 = 101, y0 = 61;  // away from any cell boundary
  for (int x = x0; x < x0 + 71; ++x) {
    m.Write8(base + static_cast<uint32_t>(y0 * 320 + x), 7 ^ 15);
    m.Write8(base + static_cast<uint32_t>((y0 + 53) * 320 + x), 7 ^ 15);
  }
  for (int y = y0; y < y0 + 54; ++y) {
    m.Write8(base + static_cast<uint32_t>(y * 320 + x0), 7 ^ 15);
    m.Write8(base + static_cast<uint32_t>(y * 320 + x0 + 70), 7 ^ 15);
  }
  pc.Vid().MarkChanged();
}

void BackToText(pc::Pc& pc) {
  pc::Regs r{};
  r.ax = 0x0003;
  pc.Interrupt(0x10, r);
}

int Program(pc::Pc& pc) {
  pc.Vid().State().blink = false;
  Write(pc, 0, 0, " PROBE READY ", 0x1F);
  Write(pc, 0, 20, "RED", 0x4F);
  Write(pc, 0, 30, "BRIGHT", 0xE0);  // black on yellow: a bright background
  Write(pc, 1, 0, "\xC9\xCD\xBB \xB2\xB0", 0x07);
  Line(pc, 2, "KEY none");
  Line(pc, 3, "MOUSE none");
  int lastButtons = 0, lastX = -1, lastY = -1, keys = 0;
  std::string seen = "SEEN";            // every button state the program got to see
  double lookEvery = 0, lookedAt = -1;  // 'm': the mouse's state asked for only now and then
  while (true) {
    const double now = pc.HostPort().Seconds();
    if (now - lookedAt >= lookEvery) {
      lookedAt = now;
      pc::Regs status{};
      status.ax = 3;  // the driver's status, as a program asks for it
      pc.Interrupt(0x33, status);
      const int buttons = status.bx, x = status.cx, y = status.dx;
      if (buttons != lastButtons) {
        seen += " " + std::to_string(buttons);
        Line(pc, 6, seen);
      }
      if (buttons != lastButtons || x != lastX || y != lastY) {
        lastButtons = buttons;
        lastX = x;
        lastY = y;
        const auto& mouse = pc.Mouse().State();
        Line(pc, 3,
             "MOUSE x=" + std::to_string(x) + " y=" + std::to_string(y) + " buttons=" +
                 std::to_string(buttons) + " presses=" + std::to_string(mouse.pressCount[0]) + "," +
                 std::to_string(mouse.pressCount[1]) + "," + std::to_string(mouse.pressCount[2]));
      }
    }
    const auto key = pc.ReadKey();
    if (!key) continue;
    Line(pc, 2, "KEY ch=" + Hex(key->ch) + " scan=" + Hex(key->scan));
    Line(pc, 5, "KEYS " + std::to_string(++keys));
    switch (key->ch) {
      case 'p':
        pc.Vid().State().attributePalette[4] = 57;
        pc.Vid().MarkChanged();
        break;
      case 'b':
        pc.Tone(800, 0.25);
        break;
      case 'c': {
        auto& v = pc.Vid().State();
        v.cursorRow = 5;
        v.cursorColumn = 10;
        v.cursorStart = 0;
        v.cursorStop = 7;
        v.cursorVisible = true;
        pc.Vid().MarkChanged();
        break;
      }
      case 'h':
        pc.Vid().State().cursorVisible = false;
        pc.Vid().MarkChanged();
        break;
      case 'g':
        ShowPicture(pc);
        break;
      case 'w':  // a question asked on the graphics screen
        for (int i = 0; i < 5; ++i) {
          pc.Vid().WriteChar(12, 5 + i, static_cast<uint8_t>("HELLO"[i]), 15);
        }
        break;
      case 't':
        BackToText(pc);
        Line(pc, 0, "TEXT AGAIN");
        break;
      case 'x':
        throw std::runtime_error("probe failure");
      case 'a':
        std::abort();
      case 'l':  // the last row, which a 24-row terminal has no room for with the first
        Line(pc, 24, "LAST ROW");
        break;
      case 'q':
        Line(pc, 4, "PROBE DONE: the last message");
        return 7;
      case 'm':
        lookEvery = 0.3;
        Line(pc, 7, "LOOKING SLOWLY");
        break;
      case 'z': {  // a last pause of its own, then a file written and a normal end
        Line(pc, 7, "PAUSING");
        const double end = pc.HostPort().Seconds() + 3;
        while (pc.Keys().Empty() && pc.HostPort().Seconds() < end) {
          pc.HostPort().Poll(pc, pc::PollKind::Pause);
        }
        if (const char* done = std::getenv("KORVAN_PROBE_DONE_FILE"))
          std::ofstream(done) << "done\n";
        return 0;
      }
      default:
        break;
    }
  }
}

}  // namespace

int main() {
  if (const char* pidFile = std::getenv("KORVAN_PROBE_PID_FILE")) {
    std::ofstream(pidFile) << getpid() << "\n";
  }
  host::HostOptions options;
  options.frontEnd = host::FrontEnd::Terminal;
  // The picture hold only where a test asks for it: the others leave the picture at once.
  options.fast = std::getenv("KORVAN_PROBE_HOLD") == nullptr;
  try {
    return host::terminal::Run(options, Program);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "probe: %s\n", e.what());
    return 3;
  }
}
