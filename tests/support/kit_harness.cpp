// The kit test harness: the host, start-up, screen readings and comparisons, window helpers.
#include "tests/support/kit_harness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "host/core/cp437.h"
#include "host/core/keys.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace kittest {

pc::Keystroke KeyNamed(const std::string& name) {
  const auto key = host::KeyFromName(name);
  if (!key) throw std::invalid_argument("no key named " + name);
  return *key;
}

Input Key(const std::string& name) {
  Input in;
  in.key = KeyNamed(name);
  return in;
}

Input CharKey(char c) {
  Input in;
  in.key = host::KeyFromChar(c);
  return in;
}

Input Scan(uint8_t scanCode) {
  Input in;
  in.key = host::ExtendedKey(scanCode);
  return in;
}

Input MoveMouse(int row, int col) {
  Input in;
  in.kind = Input::Kind::Move;
  in.row = row;
  in.col = col;
  return in;
}

Input PressButton(int button) {
  Input in;
  in.kind = Input::Kind::Press;
  in.button = button;
  return in;
}

Input ReleaseButton(int button) {
  Input in;
  in.kind = Input::Kind::Release;
  in.button = button;
  return in;
}

Input Call(std::function<void()> f) {
  Input in;
  in.kind = Input::Kind::Call;
  in.call = std::move(f);
  return in;
}

std::vector<Input> Typed(const std::string& text) {
  std::vector<Input> out;
  for (char c : text) out.push_back(CharKey(c));
  return out;
}

testsupport::VirtualHost KitPacedHost() {
  testsupport::VirtualHost host;
  host.timerStep = host.idleStep = 0.001;
  host.patience = std::numeric_limits<double>::infinity();
  host.delivery = testsupport::VirtualHost::Delivery::EverySecondPoll;
  host.now = 1.0;
  host.RunAwayAfter(600.0);
  return host;
}

Screen Capture(pc::Pc& machine) {
  Screen s;
  s.cells.resize(static_cast<size_t>(s.rows) * s.cols);
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      s.cells[(row - 1) * s.cols + (col - 1)] = machine.Vid().Cell(row - 1, col - 1);
    }
  }
  return s;
}

void Paint(pc::Pc& machine, const Screen& s) {
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) machine.Vid().SetCell(row - 1, col - 1, s.At(row, col));
  }
}

namespace {

// Splits a raw string literal into lines, dropping the first line break.
std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(block.size() > 0 && block[0] == '\n' ? block.substr(1) : block);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Decodes UTF-8 text back to CP437 codes through the shared glyph table; -1 for a character
// that has none.
std::vector<int> ToCp437(const std::string& utf8) {
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> t;
    for (int code = 255; code >= 0; --code) t[host::Cp437ToUtf8(static_cast<uint8_t>(code))] = code;
    t[" "] = 32;
    return t;
  }();
  std::vector<int> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = testsupport::Utf8Length(static_cast<unsigned char>(utf8[i]));
    const auto it = table.find(utf8.substr(i, len));
    out.push_back(it == table.end() ? -1 : it->second);
    i += len;
  }
  return out;
}

// The lines of a UTF-8 text as code points.
std::vector<std::u32string> CodePointLines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = testsupport::Utf8Length(c);
    char32_t cp = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : n == 2 ? c & 0x1F : c;
    for (size_t k = 1; k < n && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += n;
    if (cp == U'\n') {
      lines.emplace_back();
    } else {
      lines.back() += cp;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

std::string Glyphs(const Screen& s, int top, int left, int bottom, int right) {
  return testsupport::CellText(top, left, bottom, right,
                               [&s](int row, int col) { return pc::Low(s.At(row, col)); });
}

std::string Colours(const Screen& s, int top, int left, int bottom, int right,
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

::testing::AssertionResult RegionIs(const Screen& s, int top, int left, const std::string& text,
                                    const std::string& colours, const std::map<char, int>& legend) {
  const std::vector<std::string> textLines = Lines(text);
  const std::vector<std::string> colourLines = Lines(colours);
  int width = 0;
  for (const auto& line : textLines) {
    width = std::max(width, static_cast<int>(ToCp437(line).size()));
  }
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

::testing::AssertionResult SameScreen(const Screen& want, const Screen& got) {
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

::testing::AssertionResult SameScreen(const std::string& expected, const std::string& actual) {
  const auto want = CodePointLines(expected);
  const auto got = CodePointLines(actual);
  std::ostringstream diff;
  if (want.size() != got.size()) {
    diff << "row counts differ: expected " << want.size() << ", got " << got.size() << "\n";
  }
  for (size_t r = 0; r < std::min(want.size(), got.size()); ++r) {
    for (size_t c = 0; c < std::max(want[r].size(), got[r].size()); ++c) {
      const char32_t w = c < want[r].size() ? want[r][c] : U'?';
      const char32_t g = c < got[r].size() ? got[r][c] : U'?';
      if (w != g) {
        diff << "row " << r + 1 << ", column " << c + 1 << ": expected U+" << std::hex
             << static_cast<uint32_t>(w) << ", got U+" << static_cast<uint32_t>(g) << std::dec
             << "\n";
      }
    }
  }
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\nexpected:\n"
                                       << expected << "actual:\n"
                                       << actual << diff.str();
}

KitTest::~KitTest() {
  platform::Detach();
}

void KitTest::StartMachine(bool mouse) {
  platform::Detach();
  machine.reset();
  host = KitPacedHost();
  pc::Options options;
  options.mouse = mouse;
  machine = std::make_unique<pc::Pc>(host, options);
  platform::Attach(*machine);
}

void KitTest::Start(bool mouse, Limits limits) {
  StartMachine(mouse);
  platform::Console::SetTextMode();
  platform::Console::SetColors(7, 0);
  platform::Console::Clear();
  testsupport::StartKit(limits.windows, limits.textWindows, limits.buttons, limits.textLines);
}

uint16_t KitTest::Cell(int row, int column) const {
  machine->Mouse().Undraw();
  const uint16_t word = machine->Vid().Cell(row - 1, column - 1);
  machine->Mouse().Redraw();
  return word;
}

Screen KitTest::Now() const {
  machine->Mouse().Undraw();
  Screen s = Capture(*machine);
  machine->Mouse().Redraw();
  return s;
}

std::string KitTest::Text(int top, int left, int bottom, int right) const {
  return testsupport::CellText(top, left, bottom, right, [this](int row, int column) {
    return static_cast<uint8_t>(Char(row, column));
  });
}

std::string KitTest::Row(int row, int left, int right) const {
  std::string out;
  for (int column = left; column <= right; ++column) out += static_cast<char>(Char(row, column));
  return out;
}

void KitTest::Pattern() {
  machine->Mouse().Undraw();
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const int ch = 'a' + (row * 7 + column) % 26;
      const int attr = ((column / 3) % 8) << 4 | ((row + column) % 15 + 1);
      machine->Vid().SetCell(row, column, static_cast<uint16_t>(attr << 8 | ch));
    }
  }
  machine->Mouse().Redraw();
}

int KitTest::Open(int top, int left, int bottom, int right, int background, int foreground,
                  int frameStyle, int closeBoxColour, int closeBox, int kind) {
  return kit::Blankwin(top, left, bottom, right, background, foreground, frameStyle, closeBoxColour,
                       closeBox, kind);
}

namespace {

// F10 ends a scripted run: a hot key the kit returns as an event of its own.
constexpr uint8_t kEndScan = 68;

}  // namespace

MouseKitTest::MouseKitTest() {
  Start(/*mouse=*/true);
  kit::HotKeyTable.Create(2, 2, 1, 0, 0);
  kit::HotKeyTable(1, 1) = -kEndScan;
  kit::HotKeyTable(1, 2) = kScriptEnd;
}

double MouseKitTest::ClickAt(double t, int row, int column, double hold) {
  MoveAt(t, row, column);
  PressAt(t + 0.005, 0);
  ReleaseAt(t + 0.005 + hold, 0);
  return t + 0.005 + hold;
}

double MouseKitTest::Drag(double t, int button, int fromRow, int fromColumn, int toRow,
                          int toColumn) {
  MoveAt(t, fromRow, fromColumn);
  PressAt(t + 0.01, button);
  MoveAt(t + 0.4, toRow, toColumn);
  ReleaseAt(t + 0.6, button);
  return t + 0.6;
}

int MouseKitTest::Run(double seconds) {
  const int generation = ++runGeneration_;
  host.At(host.now + seconds, [this, generation](pc::Pc& m) {
    if (generation == runGeneration_) m.Keys().Push(host::ExtendedKey(kEndScan));
  });
  int event = 0;
  kit::WaitForEvent(event);
  ++runGeneration_;
  return event;
}

int MouseKitTest::Window(int top, int left, int bottom, int right, int kind, bool closeBox,
                         bool movable, bool resizable) {
  return Open(top, left, bottom, right, movable ? 1 : -1, resizable ? 15 : -15, 1, 14,
              closeBox ? 1 : 0, kind);
}

int MouseKitTest::List(int top, int left, int bottom, int right, int count, int kind) {
  std::vector<std::string> lines(1);
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return kit::OpenScrollWindow(top, left, bottom, right, 1, 15, 1, 14, lines, 1, 2,
                               bottom - top - 1, right - left - 2, 1, kind);
}

int& Field(int f) {
  return kit::WindowTable(kit::CurrentSlot, f);
}

}  // namespace kittest
