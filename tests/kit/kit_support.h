// Test support for the window kit: an emulated PC with a scripted host, the kit started on it,
// and screens compared cell by cell against golden text and attribute blocks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/cp437.h"
#include "host/keys.h"
#include "kit/kit.h"
#include "pc/pc.h"
#include "platform/machine.h"
#include "tests/support/support.h"

namespace kittest {

// One scripted input: a key, a mouse move, press or release, or a look at the machine.
struct Input {
  enum class Kind { Key, Move, Press, Release, Call } kind = Kind::Key;
  pc::Keystroke key{};
  int button = 0;        // 0 left, 1 right, 2 middle
  int row = 0, col = 0;  // mouse cell, 1-based
  std::function<void()> call;
};

inline Input Key(const std::string& name) {
  auto key = host::KeyFromName(name);
  if (!key) throw std::invalid_argument("no key named " + name);
  Input in;
  in.key = *key;
  return in;
}
inline Input Char(char c) {
  Input in;
  in.key = host::KeyFromChar(c);
  return in;
}
inline Input Scan(uint8_t scanCode) {
  Input in;
  in.key = host::ExtendedKey(scanCode);
  return in;
}
inline Input MoveMouse(int row, int col) {
  Input in;
  in.kind = Input::Kind::Move;
  in.row = row;
  in.col = col;
  return in;
}
inline Input PressButton(int button) {
  Input in;
  in.kind = Input::Kind::Press;
  in.button = button;
  return in;
}
inline Input ReleaseButton(int button) {
  Input in;
  in.kind = Input::Kind::Release;
  in.button = button;
  return in;
}
inline Input Call(std::function<void()> f) {
  Input in;
  in.kind = Input::Kind::Call;
  in.call = std::move(f);
  return in;
}
inline std::vector<Input> Typed(const std::string& text) {
  std::vector<Input> out;
  for (char c : text) out.push_back(Char(c));
  return out;
}

// A host with a virtual clock that moves on every poll. A scripted input is handed over on a
// keyboard or mouse poll only when another such poll has passed since the previous input: the
// single poll a routine makes while it empties the keyboard queue on entry never swallows an
// input, and neither do the timer polls of a delay. Unlike testsupport::FakeHost, mouse moves
// and presses are script steps of their own, in order with the keys, as the kit's routines
// need to be driven one input at a time.
class ScriptHost : public pc::Host {
 public:
  double Seconds() override { return seconds; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override {
    seconds += 0.005;
    if (kind == pc::PollKind::Timer) return;
    if (++pollsSinceInput < 2) return;
    if (script.empty()) {
      if (++idlePolls > 200000) throw std::runtime_error("the script ran out of input");
      return;
    }
    pollsSinceInput = 0;
    const Input in = script.front();
    script.pop_front();
    switch (in.kind) {
      case Input::Kind::Key:
        machine.Keys().Push(in.key);
        break;
      case Input::Kind::Move:
        machine.Mouse().MoveTo((in.col - 1) * 8, (in.row - 1) * 8);
        break;
      case Input::Kind::Press:
        machine.Mouse().Press(in.button);
        break;
      case Input::Kind::Release:
        machine.Mouse().Release(in.button);
        break;
      case Input::Kind::Call:
        in.call();
        break;
    }
  }
  void Tone(int frequencyHz, double duration) override {
    tones.emplace_back(frequencyHz, duration);
  }

  int TonesOf(int frequencyHz) const {
    int n = 0;
    for (const auto& t : tones) n += t.first == frequencyHz ? 1 : 0;
    return n;
  }

  double seconds = 1.0;
  int pollsSinceInput = 0;
  long idlePolls = 0;
  std::deque<Input> script;
  std::vector<std::pair<int, double>> tones;
};

// The text screen as cell words, row-major from (1, 1).
struct Screen {
  std::vector<uint16_t> cells;
  int rows = 25, cols = 80;
  uint16_t At(int row, int col) const { return cells[(row - 1) * cols + (col - 1)]; }
  bool operator==(const Screen&) const = default;
};

inline Screen Capture(pc::Pc& machine) {
  Screen s;
  s.cells.resize(static_cast<size_t>(s.rows) * s.cols);
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      s.cells[(row - 1) * s.cols + (col - 1)] = machine.Vid().Cell(row - 1, col - 1);
    }
  }
  return s;
}

inline void Paint(pc::Pc& machine, const Screen& s) {
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) machine.Vid().SetCell(row - 1, col - 1, s.At(row, col));
  }
}

// Splits a raw string literal into lines, dropping the first line break.
inline std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(block.size() > 0 && block[0] == '\n' ? block.substr(1) : block);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Decodes UTF-8 text back to CP437 codes through the shared glyph table.
inline std::vector<int> ToCp437(const std::string& utf8) {
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> t;
    for (int code = 255; code >= 0; --code) t[host::Cp437ToUtf8(static_cast<uint8_t>(code))] = code;
    t[" "] = 32;
    return t;
  }();
  std::vector<int> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto it = table.find(utf8.substr(i, len));
    out.push_back(it == table.end() ? -1 : it->second);
    i += len;
  }
  return out;
}

inline std::string Glyphs(const Screen& s, int top, int left, int bottom, int right) {
  return testsupport::CellText(top, left, bottom, right,
                               [&s](int row, int col) { return pc::Low(s.At(row, col)); });
}

// Attributes of a region, one legend letter per cell ('?' for an attribute not in the legend).
inline std::string Colours(const Screen& s, int top, int left, int bottom, int right,
                           const std::map<char, int>& legend) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      char letter = '?';
      for (const auto& [c, attribute] : legend) {
        if (attribute == pc::High(s.At(row, col))) letter = c;
      }
      out += letter;
    }
    out += '\n';
  }
  return out;
}

// Compares the region whose top-left cell is (top, left) with a golden text block and, when
// given, an attribute block written with the legend's letters.
inline ::testing::AssertionResult RegionIs(const Screen& s, int top, int left,
                                           const std::string& text, const std::string& colours,
                                           const std::map<char, int>& legend) {
  const std::vector<std::string> textLines = Lines(text);
  const std::vector<std::string> colourLines = Lines(colours);
  int width = 0;
  for (const auto& line : textLines)
    width = std::max(width, static_cast<int>(ToCp437(line).size()));
  const int bottom = top + static_cast<int>(textLines.size()) - 1;
  const int right = left + width - 1;
  std::ostringstream diff;
  int bad = 0;
  for (int r = 0; r < static_cast<int>(textLines.size()); ++r) {
    const std::vector<int> codes = ToCp437(textLines[r]);
    for (int c = 0; c < width; ++c) {
      const int row = top + r, col = left + c;
      const int want = c < static_cast<int>(codes.size()) ? codes[c] : 32;
      const int got = pc::Low(s.At(row, col));
      int wantAttr = -1;
      if (r < static_cast<int>(colourLines.size()) && c < static_cast<int>(colourLines[r].size())) {
        const auto it = legend.find(colourLines[r][c]);
        if (it != legend.end()) wantAttr = it->second;
      }
      const int gotAttr = pc::High(s.At(row, col));
      if (want != got || (!colours.empty() && wantAttr != gotAttr)) {
        if (++bad <= 40) {
          diff << "  cell (" << row << ", " << col << "): want char " << want << " attr 0x"
               << std::hex << wantAttr << ", got char " << std::dec << got << " attr 0x" << std::hex
               << gotAttr << std::dec << "\n";
        }
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << bad << " cells differ in rows " << top << ".." << bottom << ", columns " << left << ".."
         << right << "\nexpected text:\n"
         << text << "\nactual text:\n"
         << Glyphs(s, top, left, bottom, right) << "expected colours:\n"
         << colours << "\nactual colours:\n"
         << Colours(s, top, left, bottom, right, legend) << "differences:\n"
         << diff.str();
}

// Whole screens: on failure the differing cells.
inline ::testing::AssertionResult SameScreen(const Screen& want, const Screen& got) {
  if (want == got) return ::testing::AssertionSuccess();
  std::ostringstream out;
  int bad = 0;
  for (int row = 1; row <= want.rows; ++row) {
    for (int col = 1; col <= want.cols; ++col) {
      if (want.At(row, col) != got.At(row, col) && ++bad <= 40) {
        out << "  cell (" << row << ", " << col << "): want 0x" << std::hex << want.At(row, col)
            << ", got 0x" << got.At(row, col) << std::dec << "\n";
      }
    }
  }
  return ::testing::AssertionFailure() << bad << " cells differ:\n"
                                       << out.str() << "expected:\n"
                                       << Glyphs(want, 1, 1, want.rows, want.cols) << "actual:\n"
                                       << Glyphs(got, 1, 1, got.rows, got.cols);
}

// A fresh machine with the kit started on it.
class KitTest : public ::testing::Test {
 protected:
  void Start(bool mouse = false, int maxWindows = 10, int maxTextWins = 4, int maxButtons = 40,
             int maxTextLines = 200) {
    host.tones.clear();
    host.script.clear();
    host.pollsSinceInput = 0;
    host.idlePolls = 0;
    pc::Options options;
    options.mouse = mouse;
    machine = std::make_unique<pc::Pc>(host, options);
    platform::Attach(*machine);
    testsupport::StartKit(maxWindows, maxTextWins, maxButtons, maxTextLines);
  }
  void TearDown() override { platform::Detach(); }

  Screen Now() {
    if (kit::MousePresent) kit::HideMouseCursor();
    Screen s = Capture(*machine);
    if (kit::MousePresent) kit::ShowMouseCursor();
    return s;
  }
  // Queues inputs; the next poll hands out nothing, so a routine started now can empty the
  // keyboard queue first.
  void Script(const std::vector<Input>& inputs) {
    host.pollsSinceInput = 0;
    for (const Input& in : inputs) host.script.push_back(in);
  }
  // Fills the screen with a pattern of characters in many colours.
  void Pattern() {
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const uint8_t ch = static_cast<uint8_t>('a' + (row + col) % 26);
        const uint8_t attr = static_cast<uint8_t>(((col / 4) % 16) << 4 | ((row + col) % 15 + 1));
        machine->Vid().SetCell(row - 1, col - 1, pc::Word(attr, ch));
      }
    }
  }
  int Open(int top, int left, int bottom, int right, int background, int foreground,
           int frameStyle = 1, int closeBoxColour = 15, int closeBox = 0, int kind = 2) {
    return kit::Blankwin(top, left, bottom, right, background, foreground, frameStyle,
                         closeBoxColour, closeBox, kind);
  }

  ScriptHost host;
  std::unique_ptr<pc::Pc> machine;
};

}  // namespace kittest
