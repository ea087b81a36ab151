// The terminal front end in a real terminal: a tmux pane runs the probe program (or korvan) and
// the tests read back what the pane shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/terminal/tmux.h"
#include "tests/support/double_clicks.h"
#include "tests/support/support.h"

namespace host::terminal::testing {
namespace {

// The colours tmux reports for one cell, as SGR parameter text ("97", "44", "38;5;226").
struct CellLook {
  std::string glyph;
  std::string fg = "39", bg = "49";
  bool bold = false;
};

// Reads a screen captured with escapes into one look per cell, row by row; the colours
// carry on from one line to the next as tmux writes them.
std::vector<std::vector<CellLook>> ScreenCells(const std::string& capture) {
  std::vector<std::vector<CellLook>> screen(1);
  CellLook pen;
  const std::string& line = capture;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\n') {
      screen.emplace_back();
      ++i;
      continue;
    }
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const size_t end = line.find('m', i);
      if (end == std::string::npos) break;
      std::vector<std::string> p;
      std::stringstream in(line.substr(i + 2, end - i - 2));
      for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? "0" : part);
      if (p.empty()) p.push_back("0");
      for (size_t k = 0; k < p.size(); ++k) {
        const int v = std::stoi(p[k]);
        if (v == 0) {
          pen.fg = "39";
          pen.bg = "49";
          pen.bold = false;
        } else if (v == 1 || v == 22) {
          pen.bold = v == 1;
        } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == "5") {
          (v == 38 ? pen.fg : pen.bg) = std::to_string(v) + ";5;" + p[k + 2];
          k += 2;
        } else if ((v >= 30 && v <= 39) || (v >= 90 && v <= 97)) {
          pen.fg = p[k];
        } else if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) {
          pen.bg = p[k];
        }
      }
      i = end + 1;
      continue;
    }
    const size_t n = testsupport::Utf8Length(static_cast<unsigned char>(line[i]));
    CellLook cell = pen;
    cell.glyph = line.substr(i, n);
    screen.back().push_back(cell);
    i += n;
  }
  return screen;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Whether the screen (captured with escapes) of a pane of width x height cells shows the
// probe's picture with its frame on every edge; `why` says what is missing.
bool FrameShown(const std::vector<std::vector<CellLook>>& screen, int width, int height,
                std::string& why) {
  // The picture covers the largest 4:3 area; tmux tells no pixel sizes, so the cells are taken
  // to be 8 x 16 pixels.
  int columns = width, rows = (width * 3 + 4) / 8;
  if (rows > height) {
    rows = height;
    columns = (height * 8 + 1) / 3;
  }
  // The probe's frame: pixels 101..171 across, 61..114 down.
  const int left = 101 * columns / 320, right = 171 * columns / 320;
  const int top = 61 * rows / 200, bottom = 114 * rows / 200;
  auto cell = [&](int row, int column) {
    if (row < 0 || row >= static_cast<int>(screen.size())) return CellLook{};
    const auto& cells = screen[static_cast<size_t>(row)];
    return column >= 0 && column < static_cast<int>(cells.size())
               ? cells[static_cast<size_t>(column)]
               : CellLook{};
  };
  // The grey picture away from the frame, and the frame anything else.
  const CellLook picture = cell(1, 1);
  auto framed = [&](const CellLook& c) {
    return (c.fg != picture.bg && c.glyph != " ") || c.bg != picture.bg;
  };
  // Where a pixel line falls between two cells may round either way.
  auto near = [&](int row, int column, bool across) {
    for (int d = -1; d <= 1; ++d) {
      if (framed(across ? cell(row + d, column) : cell(row, column + d))) return true;
    }
    return false;
  };
  why.clear();
  for (int row = top; row <= bottom; ++row) {
    if (!near(row, left, false)) why += " left edge, row " + std::to_string(row) + ";";
    if (!near(row, right, false)) why += " right edge, row " + std::to_string(row) + ";";
  }
  for (int column = left + 1; column < right; ++column) {
    if (!near(top, column, true)) why += " top edge, column " + std::to_string(column) + ";";
    if (!near(bottom, column, true)) why += " bottom edge, column " + std::to_string(column) + ";";
  }
  // Inside and outside the frame only the grey picture.
  if (framed(cell((top + bottom) / 2, (left + right) / 2))) why += " inside;";
  if (framed(cell(rows - 2, columns - 2))) why += " outside;";
  return why.empty();
}

void ExpectFrameShown(Tmux& tmux, int width, int height) {
  std::string why;
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) {
    return FrameShown(ScreenCells(tmux.Capture(true)), width, height, why);
  })) << "missing:"
      << why << "\n"
      << tmux.Capture();
}

class TerminalRun : public ::testing::Test {
 public:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/korvan-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs `program` in a pane; once it ends the pane shows EXIT=status and the terminal modes
  // that matter ("STTY icrnl opost isig icanon echo" when they are all back on), then REPORTED.
  void Start(int width, int height, const std::string& program,
             const std::string& term = "tmux-256color") {
    const std::string command =
        "trap '' INT; env TERM=" + term +
        " LANG=C.UTF-8 KORVAN_PROBE_PID_FILE=" + ShellQuote(dir_ + "/pid") + " " + program + " 2>" +
        ShellQuote(dir_ + "/err") +
        "; echo EXIT=$?; printf 'STTY '; stty -a | tr ' ;' '\\n\\n' | "
        "grep -xE -- '-?(icanon|echo|isig|icrnl|opost)' | tr '\\n' ' '; echo; echo REPORTED; "
        "exec sleep 600";
    // A server of its own each time: a server going away may still hold its socket.
    tmux_.reset();
    tmux_ =
        std::make_unique<Tmux>(width, height, command, dir_ + "/tmux" + std::to_string(panes_++));
  }
  void StartProbe(int width = 100, int height = 30, const std::string& term = "tmux-256color") {
    Start(width, height, ShellQuote(KORVAN_TERMINAL_PROBE), term);
  }

  // Waits for `text` in the pane; with `cursorLine`, the cursor is shown on the line holding it
  // (a question is ready for its answer once its caret shows: keys typed before are thrown away).
  void Expect(const std::string& text, bool cursorLine = false) {
    ASSERT_TRUE(tmux_->WaitFor([&](const std::string& s) {
      if (s.find(text) == std::string::npos) return false;
      if (!cursorLine) return true;
      std::istringstream at(tmux_->Format("#{cursor_flag} #{cursor_y}"));
      int shown = 0, row = -1;
      at >> shown >> row;
      return shown == 1 && Row(row).find(text) != std::string::npos;
    })) << "waiting for "
        << text << (cursorLine ? " on the cursor's line" : "") << "\n"
        << tmux_->last() << tmux_->Format("cursor #{cursor_flag} at row #{cursor_y}") << Errors();
  }
  // Ctrl+PgUp `times` times, as a hand does it: the kit throws away keys typed before a window
  // has become current, and nothing on the screen tells when it has, so each key comes after
  // a pause that a loaded machine needs, and so does the next key after the last.
  void NextWindow(int times = 1) {
    for (int i = 0; i < times; ++i) {
      usleep(kWindowPause);
      tmux_->Keys({"C-PPage"});
    }
    usleep(kWindowPause);
  }
  static constexpr useconds_t kWindowPause = 300000;

  std::string Row(int row) const { return tmux_->Line(row); }
  // Where `text` first shows on the PC screen, as a mouse report's cell ("column;row", 1-based);
  // empty when it does not.
  std::string CellOf(const std::string& text) const {
    for (int r = 0; r < 25; ++r) {
      const std::string line = Row(r);
      const size_t at = line.find(text);
      if (at == std::string::npos) continue;
      int column = 0;  // cells, not bytes
      for (size_t i = 0; i < at; ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
      }
      return std::to_string(column + 2) + ";" + std::to_string(r + 1);
    }
    return "";
  }
  CellLook At(int row, int column) const {
    const auto screen = ScreenCells(tmux_->Capture(true));
    if (row >= static_cast<int>(screen.size())) return {};
    const auto& cells = screen[static_cast<size_t>(row)];
    return column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)]
                                                   : CellLook{};
  }
  pid_t ProbePid() const {
    std::ifstream in(dir_ + "/pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  std::string Errors() const {
    std::ifstream in(dir_ + "/err");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // After the program has gone: the pane's terminal is as the shell left it.
  void ExpectRestored() {
    const std::vector<std::string> lines = Lines(tmux_->Capture());
    std::string stty;
    for (const std::string& l : lines) {
      if (l.rfind("STTY ", 0) == 0) stty = l;
    }
    EXPECT_EQ(stty, "STTY icrnl opost isig icanon echo");
    EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}"),
              "0 0 0 1")
        << "alternate screen, mouse reporting, SGR mouse, cursor shown";
  }

  std::string dir_;
  int panes_ = 0;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(TerminalRun, TextScreenGlyphsAndColours) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  EXPECT_EQ(Row(0), " PROBE READY        RED       BRIGHT");
  // tmux answers the front end's questions about the terminal; none of it is a key.
  tmux_->Keys({"Z"});
  ASSERT_TRUE(tmux_->WaitForText("KEY ch=5A scan=2C")) << tmux_->last();
  EXPECT_EQ(Row(5), "KEYS 1");
  EXPECT_EQ(Row(1), "\u2554\u2550\u2557 \u2593\u2591") << "CP437 201 205 187, 178 176";
  struct Look {
    const char* what;
    int column;
    const char* fg;
    const char* bg;
  };
  const std::vector<Look> looks = {
      {"attribute 1Fh", 1, "97", "44"},
      {"attribute 4Fh", 20, "97", "41"},
      {"attribute E0h with bright backgrounds", 30, "30", "103"},
      {"attribute 07h", 15, "37", "40"},
  };
  for (const Look& l : looks) {
    const CellLook c = At(0, l.column);
    EXPECT_EQ(c.fg, l.fg) << l.what;
    EXPECT_EQ(c.bg, l.bg) << l.what;
  }
  // The probe points palette register 4 at colour 57 (bright blue); red cells change at once.
  tmux_->Keys({"p"});
  ASSERT_TRUE(tmux_->WaitForText("scan=19"));
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return At(0, 20).bg == "104"; }))
      << tmux_->Capture(true);
  EXPECT_EQ(At(0, 30).bg, "103") << "other colours keep theirs";
}

TEST_F(TerminalRun, CursorAndBell) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  const std::string cursor = "#{cursor_x},#{cursor_y} #{cursor_flag}";
  tmux_->Keys({"c"});
  EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) { return tmux_->Format(cursor) == "10,5 1"; }))
      << tmux_->Format(cursor);
  tmux_->Keys({"h"});
  EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) {
    return tmux_->Format(cursor).ends_with(" 0");
  })) << tmux_->Format(cursor);
  EXPECT_EQ(tmux_->Format("#{window_bell_flag}"), "0");
  tmux_->Keys({"b"});
  EXPECT_TRUE(tmux_->WaitFor(
      [&](const std::string&) { return tmux_->Format("#{window_bell_flag}") == "1"; }));
}

TEST_F(TerminalRun, EightColourTerminal) {
  StartProbe(100, 30, "screen");
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  // Bright yellow has no colour of its own: the nearest of eight is brown.
  EXPECT_EQ(At(0, 30).bg, "43");
  EXPECT_EQ(At(0, 1).bg, "44");
}

TEST_F(TerminalRun, KeysReachTheProgramAsBiosKeystrokes) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("KEY none")) << tmux_->last();
  struct Key {
    std::vector<std::string> tmuxKeys;  // empty: send `bytes`
    std::string bytes;
    std::string shown;
  };
  const std::vector<Key> keys = {
      {{"BTab"}, "", "KEY ch=00 scan=0F"},  {{"C-PPage"}, "", "KEY ch=00 scan=84"},
      {{"C-End"}, "", "KEY ch=00 scan=75"}, {{"IC"}, "", "KEY ch=00 scan=52"},
      {{"DC"}, "", "KEY ch=00 scan=53"},    {{"Home"}, "", "KEY ch=00 scan=47"},
      {{"Tab"}, "", "KEY ch=09 scan=0F"},   {{"End"}, "", "KEY ch=00 scan=4F"},
      {{}, "\x1b[1~", "KEY ch=00 scan=47"}, {{"Up"}, "", "KEY ch=00 scan=48"},
      {{}, "\x1bOF", "KEY ch=00 scan=4F"},  {{"Escape"}, "", "KEY ch=1B scan=01"},
      {{"C-a"}, "", "KEY ch=01 scan=1E"},   {{"Enter"}, "", "KEY ch=0D scan=1C"},
      {{"F10"}, "", "KEY ch=00 scan=44"},   {{"BSpace"}, "", "KEY ch=08 scan=0E"},
      {{"Z"}, "", "KEY ch=5A scan=2C"},     {{}, "\xc3\xa9", "KEY ch=82 scan=00"},
  };
  for (const Key& k : keys) {
    if (k.tmuxKeys.empty()) {
      tmux_->Bytes(k.bytes);
    } else {
      tmux_->Keys(k.tmuxKeys);
    }
    EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(2) == k.shown; }))
        << "expected " << k.shown << ", got " << Row(2);
    // The next key must change the line, so show something else in between.
    tmux_->Keys({"0"});
    ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(2) == "KEY ch=30 scan=0B"; }));
  }
}

TEST_F(TerminalRun, MouseActionsReachTheDriver) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  struct Step {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  // 8 driver units a cell; terminal rows and columns count from 1.
  const std::vector<Step> steps = {
      {"left press", "\x1b[<0;13;4M", "MOUSE x=96 y=24 buttons=1 presses=1,0,0"},
      {"drag", "\x1b[<32;20;5M", "MOUSE x=152 y=32 buttons=1 presses=1,0,0"},
      {"left release", "\x1b[<0;20;5m", "MOUSE x=152 y=32 buttons=0 presses=1,0,0"},
      {"right press", "\x1b[<2;1;1M", "MOUSE x=0 y=0 buttons=2 presses=1,1,0"},
      {"right release", "\x1b[<2;1;1m", "MOUSE x=0 y=0 buttons=0 presses=1,1,0"},
      {"middle press in the last cell", "\x1b[<1;80;25M",
       "MOUSE x=632 y=192 buttons=4 presses=1,1,1"},
      {"middle release", "\x1b[<1;80;25m", "MOUSE x=632 y=192 buttons=0 presses=1,1,1"},
      {"motion", "\x1b[<35;41;13M", "MOUSE x=320 y=96 buttons=0 presses=1,1,1"},
      {"motion beside the screen stops at its edge", "\x1b[<35;95;28M",
       "MOUSE x=632 y=192 buttons=0 presses=1,1,1"},
  };
  for (const Step& s : steps) {
    tmux_->Bytes(s.bytes);
    EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(3) == s.shown; }))
        << s.what << ": got " << Row(3);
  }
  // A click beside the PC screen is no click on it.
  tmux_->Bytes("\x1b[<0;95;28M\x1b[<0;95;28m\x1b[<35;2;2M");
  ASSERT_TRUE(tmux_->WaitFor(
      [&](const std::string&) { return Row(3).find("x=8 y=8") != std::string::npos; }));
  EXPECT_EQ(Row(3), "MOUSE x=8 y=8 buttons=0 presses=1,1,1");
  EXPECT_EQ(Row(6), "SEEN 1 0 2 0 4 0") << "every press and release, one at a time";
}

TEST_F(TerminalRun, ClicksArrivingTogetherAreSeenOneByOne) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  // A double click, then a right click during a left drag, all in one write.
  tmux_->Bytes(
      "\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<0;5;5M\x1b[<0;5;5m"
      "\x1b[<0;6;6M\x1b[<32;7;7M\x1b[<2;7;7M\x1b[<2;7;7m\x1b[<0;7;7m");
  EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(6) == "SEEN 1 0 1 0 1 3 1 0"; }))
      << Row(6);
  EXPECT_EQ(Row(3), "MOUSE x=48 y=48 buttons=0 presses=3,1,0");
}

TEST_F(TerminalRun, PictureKeepsTheSelectionFrameAtEverySize) {
  struct Size {
    int width, height;
  };
  const std::vector<Size> sizes = {{100, 30}, {80, 25}, {200, 60}, {140, 30}, {80, 24}, {80, 20}};
  for (const Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    StartProbe(size.width, size.height);
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    tmux_->Keys({"g"});
    ExpectFrameShown(*tmux_, size.width, size.height);
    // Back to text: the picture is gone.
    tmux_->Keys({"t"});
    ASSERT_TRUE(tmux_->WaitFor([&](const std::string& s) {
      const auto lines = Lines(s);
      return !lines.empty() && lines[0] == "TEXT AGAIN" && s.find("\u2580") == std::string::npos &&
             s.find("\u2590") == std::string::npos;
    })) << tmux_->last();
  }
  // Resizing the terminal while the picture is shown draws it again at the new size.
  StartProbe(sizes[0].width, sizes[0].height);
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  tmux_->Keys({"g"});
  for (const Size size : sizes) {
    SCOPED_TRACE("resized to " + std::to_string(size.width) + " x " + std::to_string(size.height));
    tmux_->Resize(size.width, size.height);
    ExpectFrameShown(*tmux_, size.width, size.height);
  }
}

TEST_F(TerminalRun, CharactersOnThePictureStayReadable) {
  for (const int width : {80, 100, 200}) {
    SCOPED_TRACE(width);
    StartProbe(width, 30);
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    tmux_->Keys({"g", "w"});
    EXPECT_TRUE(tmux_->WaitFor([&](const std::string& s) {
      for (const std::string& line : Lines(s)) {
        std::string letters;
        for (char c : line) {
          if (c >= 'A' && c <= 'Z') letters += c;
        }
        if (letters == "HELLO") return true;
      }
      return false;
    })) << tmux_->last();
  }
}

TEST_F(TerminalRun, SmallTerminalAsksForMoreRoomUntilResized) {
  StartProbe(70, 20);
  ASSERT_TRUE(tmux_->WaitForText("at least 80 x 20")) << tmux_->last();
  EXPECT_NE(tmux_->last().find("This one has 70 x 20."), std::string::npos) << tmux_->last();
  tmux_->Resize(100, 30);
  ASSERT_TRUE(tmux_->WaitForText("PROBE READY")) << tmux_->last();
  EXPECT_EQ(tmux_->last().find("at least"), std::string::npos);
  tmux_->Resize(80, 19);
  ASSERT_TRUE(tmux_->WaitForText("This one has 80 x 19.")) << tmux_->last();
  // A key typed meanwhile is kept for the program.
  tmux_->Keys({"Z"});
  tmux_->Resize(80, 20);
  ASSERT_TRUE(tmux_->WaitForText("KEY ch=5A")) << tmux_->last();
  EXPECT_EQ(Row(1), "\u2554\u2550\u2557 \u2593\u2591") << "the whole screen is drawn again";
}

TEST_F(TerminalRun, EveryEndingGivesTheTerminalBack) {
  struct Ending {
    const char* what;
    std::function<void(TerminalRun&)> act;
    int status;
    bool screenKept;  // the last text screen stays readable
    const char* error = "";
  };
  const std::vector<Ending> endings = {
      {"the program's own end", [](TerminalRun& t) { t.tmux_->Keys({"q"}); }, 7, true},
      {"Ctrl+C", [](TerminalRun& t) { t.tmux_->Keys({"C-c"}); }, 130, false},
      {"SIGTERM", [](TerminalRun& t) { kill(t.ProbePid(), SIGTERM); }, 143, false},
      {"SIGHUP", [](TerminalRun& t) { kill(t.ProbePid(), SIGHUP); }, 129, false},
      {"an exception", [](TerminalRun& t) { t.tmux_->Keys({"x"}); }, 3, false, "probe failure"},
      {"an abort", [](TerminalRun& t) { t.tmux_->Keys({"a"}); }, 134, false},
      {"a signal in graphics mode",
       [](TerminalRun& t) {
         t.tmux_->Keys({"g"});
         ASSERT_TRUE(t.tmux_->WaitForText("\u2580"));
         kill(t.ProbePid(), SIGTERM);
       },
       143, false},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    StartProbe();
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    e.act(*this);
    ASSERT_TRUE(tmux_->WaitForText("REPORTED")) << tmux_->last();
    EXPECT_NE(tmux_->last().find("EXIT=" + std::to_string(e.status)), std::string::npos)
        << tmux_->last() << Errors();
    ExpectRestored();
    EXPECT_NE(Errors().find(e.error), std::string::npos) << Errors();
    const std::vector<std::string> lines = Lines(tmux_->last());
    if (e.screenKept) {
      ASSERT_GE(lines.size(), 7u) << tmux_->last();
      EXPECT_EQ(lines[0], " PROBE READY        RED       BRIGHT");
      EXPECT_EQ(lines[4], "PROBE DONE: the last message");
      EXPECT_EQ(lines[5], "KEYS 1");
      EXPECT_EQ(lines[6], "EXIT=7");
    } else {
      EXPECT_EQ(tmux_->last().find("PROBE READY"), std::string::npos) << tmux_->last();
    }
  }
}

TEST_F(TerminalRun, KorvanTitleScreenAndFileDialog) {
  // In an empty directory of its own, so the dialog lists nothing that could change.
  Start(100, 30,
        "sh -c " + ShellQuote("cd " + ShellQuote(dir_) + " && exec " + ShellQuote(KORVAN_BINARY) +
                              " --terminal"));
  ASSERT_TRUE(tmux_->WaitForText("Press any key to continue...")) << tmux_->last() << Errors();
  EXPECT_EQ(Row(0), "KORVAN");
  EXPECT_EQ(At(0, 0).fg, "37") << "light grey text";
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");

  tmux_->Keys({"Space"});
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
    return s.find("SELECT FILES") != std::string::npos && s.find("Cancel") != std::string::npos &&
           s.find("Double Click File") != std::string::npos;
  })) << tmux_->last()
      << Errors();
  // The desktop: shade blocks, dark grey on bright white (a bright background).
  const CellLook desktop = At(24, 79);
  EXPECT_EQ(desktop.glyph, "\u2593");
  EXPECT_EQ(desktop.fg, "90");
  EXPECT_EQ(desktop.bg, "107");
  // The dialog's windows are drawn in colour 4, which it points at bright blue.
  const CellLook frame = At(0, 9);
  EXPECT_EQ(frame.glyph, "\u250c") << Row(0);
  EXPECT_EQ(frame.bg, "104");

  // Keys move through the lists: Ctrl+PgUp makes the drives list current and Down moves its
  // highlight (the reverse bar, on bright white) from [-A-] to [-B-].
  EXPECT_EQ(At(17, 35).bg, "107") << tmux_->last();
  NextWindow();
  tmux_->Keys({"Down"});
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    moved = At(18, 35).bg == "107" && At(17, 35).bg != "107";
    if (!moved) usleep(50000);
  }
  EXPECT_TRUE(moved) << tmux_->last();

  // A click on Cancel: the dialog gives up and the program ends.
  const std::string buttons = Row(3);
  const size_t at = buttons.find("Cancel");
  ASSERT_NE(at, std::string::npos) << tmux_->last();
  // Columns count cells, and every cell left of the button holds one glyph.
  int column = 0;
  for (size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(buttons[i]) & 0xC0) != 0x80) ++column;
  }
  const std::string cell = std::to_string(column + 3) + ";4";
  tmux_->Bytes("\x1b[<0;" + cell + "M");
  tmux_->Bytes("\x1b[<0;" + cell + "m");
  ASSERT_TRUE(tmux_->WaitForText("REPORTED")) << tmux_->last() << Errors();
  ExpectRestored();
}

TEST_F(TerminalRun, ADoubleClickOnAFolderEntersIt) {
  std::filesystem::create_directory(dir_ + "/PICS");
  Start(100, 30,
        "sh -c " + ShellQuote("cd " + ShellQuote(dir_) + " && exec " + ShellQuote(KORVAN_BINARY) +
                              " --terminal"));
  ASSERT_TRUE(tmux_->WaitForText("Press any key to continue...")) << tmux_->last() << Errors();
  tmux_->Keys({"Space"});
  ASSERT_TRUE(tmux_->WaitForText("PICS")) << tmux_->last() << Errors();
  const std::string cell = CellOf("PICS");
  ASSERT_FALSE(cell.empty()) << tmux_->last();
  const std::string before = tmux_->Capture();
  usleep(300000);  // the dialog settles into waiting for input
  // A hand's double click: each report on its own, a little apart.
  tmux_->Bytes("\x1b[<0;" + cell + "M");
  usleep(60000);
  tmux_->Bytes("\x1b[<0;" + cell + "m");
  usleep(80000);
  tmux_->Bytes("\x1b[<0;" + cell + "M");
  tmux_->Bytes("\x1b[<0;" + cell + "m");
  // Within the 0.5 s a release may be held back, and well before a second tap would be taken
  // for a click of its own.
  EXPECT_TRUE(tmux_->WaitFor(
      [&](const std::string& s) { return s.find("C:\\PICS ") != std::string::npos; }, 3))
      << "before:\n"
      << before << "after:\n"
      << tmux_->last();
}

TEST_F(TerminalRun, DoubleClicksOnEachKindOfLineEitherSideOfTheKitsWait) {
  // The clicks of tests/support/double_clicks.h, each report written on time.
  int run = 0;
  for (const testsupport::DoubleClick& c : testsupport::DoubleClicks()) {
    SCOPED_TRACE(c.what);
    // A folder for each run: the last one may still hold its own while it goes.
    const std::string folder = dir_ + "/run" + std::to_string(run++);
    std::filesystem::create_directories(folder + "/PICS");
    std::filesystem::copy_file(std::string(KORVAN_FIXTURES) + "/gif/c8-120x90.gif",
                               folder + "/FACE.GIF");
    Start(100, 30,
          "sh -c " + ShellQuote("cd " + ShellQuote(folder) + " && exec " +
                                ShellQuote(KORVAN_BINARY) + " --terminal"));
    ASSERT_TRUE(tmux_->WaitForText("Press any key to continue...")) << tmux_->last() << Errors();
    tmux_->Keys({"Space"});
    ASSERT_TRUE(tmux_->WaitForText("FACE.GIF")) << tmux_->last() << Errors();
    const std::string cell = CellOf(c.line);
    ASSERT_FALSE(cell.empty()) << tmux_->last();
    usleep(300000);  // the dialog settles into waiting for input
    const auto first = std::chrono::steady_clock::now();
    tmux_->Bytes("\x1b[<0;" + cell + "M");
    usleep(50000);
    tmux_->Bytes("\x1b[<0;" + cell + "m");
    std::this_thread::sleep_until(first + std::chrono::duration<double>(c.second));
    tmux_->Bytes("\x1b[<0;" + cell + "M");
    usleep(50000);
    tmux_->Bytes("\x1b[<0;" + cell + "m");
    // Entered, changed to or opened: the dialog's path line or the whole screen changes.
    auto acted = [&](const std::string& s) {
      return s.find("C:\\PICS ") != std::string::npos || s.find(" D:\\") != std::string::npos ||
             s.find("SELECT FILES") == std::string::npos;
    };
    if (c.doubled) {
      EXPECT_TRUE(tmux_->WaitFor(acted, 3)) << tmux_->last();
    } else {
      EXPECT_FALSE(tmux_->WaitFor(acted, 1.5)) << tmux_->last();
    }
  }
}

}  // namespace
}  // namespace host::terminal::testing

namespace host::terminal::testing {
namespace {

TEST_F(TerminalRun, UnknownTerminalTypesFallBackToXterm) {
  // An unknown name, and a kitty whose terminfo entry is not installed here.
  for (const char* term : {"no-such-terminal", "xterm-kitty"}) {
    SCOPED_TRACE(term);
    StartProbe(100, 30, term);
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    EXPECT_EQ(At(0, 20).bg, "41") << "colours as xterm-256color has them";
    tmux_->Keys({"q"});
    ASSERT_TRUE(tmux_->WaitForText("REPORTED")) << tmux_->last();
    EXPECT_NE(tmux_->last().find("EXIT=7"), std::string::npos) << tmux_->last();
    ExpectRestored();
  }
}

TEST_F(TerminalRun, ATerminalThatCannotPlaceTheCursorIsRefused) {
  // dumb has no cursor addressing (no cup): nothing could be drawn, so nothing runs.
  StartProbe(100, 30, "dumb");
  ASSERT_TRUE(tmux_->WaitForText("REPORTED")) << tmux_->last();
  EXPECT_NE(tmux_->last().find("EXIT=2"), std::string::npos) << tmux_->last();
  EXPECT_EQ(tmux_->last().find("PROBE READY"), std::string::npos) << tmux_->last();
  EXPECT_NE(Errors().find("cannot run in the terminal: the terminal type 'dumb' cannot move the "
                          "cursor"),
            std::string::npos)
      << Errors();
  ExpectRestored();
}

TEST_F(TerminalRun, XtermWithEightColoursShowsSixteen) {
  StartProbe(100, 30, "xterm");
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  struct Look {
    const char* what;
    int column;
    const char* fg;
    bool bold;
    const char* bg;
  };
  // Bright foregrounds through bold, bright backgrounds through 100-107.
  const std::vector<Look> looks = {
      {"attribute 1Fh: bright white on blue", 1, "37", true, "44"},
      {"attribute 4Fh: bright white on red", 20, "37", true, "41"},
      {"attribute E0h: black on bright yellow", 30, "30", false, "103"},
      {"attribute 07h", 15, "37", false, "40"},
  };
  for (const Look& l : looks) {
    const CellLook c = At(0, l.column);
    EXPECT_EQ(c.fg, l.fg) << l.what;
    EXPECT_EQ(c.bold, l.bold) << l.what;
    EXPECT_EQ(c.bg, l.bg) << l.what;
  }
  // The picture in symbols keeps to the same sixteen.
  tmux_->Keys({"g"});
  ExpectFrameShown(*tmux_, 100, 30);
  for (const auto& row : ScreenCells(tmux_->Capture(true))) {
    for (const CellLook& c : row) {
      // 30-37 and 39 (the default), 40-47, 49 and 100-107: nothing of 90-97 or 38;5.
      ASSERT_TRUE(c.fg.size() == 2 && c.fg[0] == '3') << "foreground " << c.fg;
      ASSERT_TRUE((c.bg.size() == 2 && c.bg[0] == '4') || (c.bg.size() == 3 && c.bg[0] == '1'))
          << "background " << c.bg;
    }
  }
}

TEST_F(TerminalRun, KeyHelpUntilTheNextKey) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  tmux_->Keys({"F1"});
  ASSERT_TRUE(tmux_->WaitForText("Ctrl+PgUp")) << tmux_->last();
  EXPECT_NE(tmux_->last().find("Tab"), std::string::npos) << tmux_->last();
  // The key that closes it is not passed on; the screen is the program's again.
  tmux_->Keys({"Z"});
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string& t) {
    return t.find("Ctrl+PgUp") == std::string::npos;
  })) << tmux_->last();
  EXPECT_EQ(Row(0), " PROBE READY        RED       BRIGHT");
  EXPECT_EQ(Row(2), "KEY none") << "neither F1 nor the closing key reached the program";
  tmux_->Keys({"Y"});
  EXPECT_TRUE(tmux_->WaitForText("KEY ch=59")) << tmux_->last();
  // Over the picture too.
  tmux_->Keys({"g"});
  ExpectFrameShown(*tmux_, 100, 30);
  tmux_->Keys({"F1"});
  ASSERT_TRUE(tmux_->WaitForText("On the picture:")) << tmux_->last();
  tmux_->Keys({"Enter"});
  ExpectFrameShown(*tmux_, 100, 30);
}

TEST_F(TerminalRun, ThePictureStaysTwoSecondsAfterTheProgramLeftIt) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    bool key;  // a key pressed during the hold
  };
  for (const Case& c : {Case{"the hold runs out", false}, Case{"a key ends it", true}}) {
    SCOPED_TRACE(c.what);
    Start(100, 30, "KORVAN_PROBE_HOLD=1 " + ShellQuote(KORVAN_TERMINAL_PROBE));
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    // The hold counts from the picture's first showing, which comes after the key that asks
    // for it: the times below are measured from the key, so a slow machine only lengthens
    // what the test sees of the hold, never shortens it.
    const auto asked = Clock::now();
    tmux_->Keys({"g"});
    const auto hold = std::chrono::duration<double>(2.0);
    if (c.key) {
      ASSERT_TRUE(tmux_->WaitForText("\u2580")) << tmux_->last();
    } else {
      ExpectFrameShown(*tmux_, 100, 30);
    }
    tmux_->Keys({"t"});
    if (c.key) {
      // Once the program has taken the t: a key typed before it left the picture is its own.
      ASSERT_TRUE(tmux_->WaitUntilRead());
      tmux_->Keys({"Z"});
    } else {
      // Still the picture well into the hold, wherever in it the look falls.
      std::this_thread::sleep_until(asked + std::chrono::milliseconds(1500));
      const std::string seen = tmux_->Capture();
      if (Clock::now() < asked + hold) {
        EXPECT_EQ(seen.find("TEXT AGAIN"), std::string::npos) << "the picture gone early";
      }
    }
    ASSERT_TRUE(tmux_->WaitForText("TEXT AGAIN", 5)) << tmux_->last();
    const auto back = Clock::now();
    if (c.key) {
      // Sooner than the hold could have run out by itself.
      EXPECT_LT(back - asked, hold) << "the key ended the hold";
      // The mode change cleared the probe's lines; the key would have written one again.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(Row(2), "") << "the key that ended the hold was passed on";
    } else {
      EXPECT_GE(back - asked, hold);
    }
  }
}

TEST_F(TerminalRun, ThePaneTitleStaysTheMultiplexers) {
  StartProbe();
  const std::string before = tmux_->Format("#{pane_title}");
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  tmux_->Keys({"g"});
  ExpectFrameShown(*tmux_, 100, 30);
  EXPECT_EQ(tmux_->Format("#{pane_title}"), before) << "no query of ours became the title";
}

TEST_F(TerminalRun, AQuickTapIsSeenByAProgramThatLooksNowAndThen) {
  StartProbe();
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  tmux_->Keys({"m"});
  ASSERT_TRUE(tmux_->WaitForText("LOOKING SLOWLY")) << tmux_->last();
  // Press and release in one write, while the probe asks for the mouse's state only every
  // 0.3 seconds.
  tmux_->Bytes("\x1b[<0;5;5M\x1b[<0;5;5m");
  EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(6) == "SEEN 1 0"; })) << Row(6);
}

TEST_F(TerminalRun, AStopDuringTheLastPauseLetsTheProgramFinish) {
  struct Case {
    const char* what;
    bool key;  // Ctrl+C typed, else SIGTERM sent
  };
  for (const Case& c : {Case{"Ctrl+C", true}, Case{"SIGTERM", false}}) {
    SCOPED_TRACE(c.what);
    const std::string done = dir_ + "/done";
    std::filesystem::remove(done);
    Start(100, 30,
          "KORVAN_PROBE_DONE_FILE=" + ShellQuote(done) + " " + ShellQuote(KORVAN_TERMINAL_PROBE));
    ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
    tmux_->Keys({"z"});
    ASSERT_TRUE(tmux_->WaitForText("PAUSING")) << tmux_->last();
    if (c.key) {
      tmux_->Keys({"C-c"});
    } else {
      kill(ProbePid(), SIGTERM);
    }
    ASSERT_TRUE(tmux_->WaitForText("REPORTED", 2.5))
        << "the pause ran out at once: " << tmux_->last();
    EXPECT_NE(tmux_->last().find("EXIT=0"), std::string::npos) << tmux_->last();
    EXPECT_TRUE(std::filesystem::exists(done)) << "the program's last step was done";
    ExpectRestored();
  }
}

}  // namespace
}  // namespace host::terminal::testing

namespace host::terminal::testing {
namespace {

// The whole job in the terminal, ended normally or by a stop during the pause after "Done.".
TEST_F(TerminalRun, KorvanStoppedInItsLastPauseLeavesWhatANormalEndLeaves) {
  std::string pilot;
  for (int i = 0; i < 1560; ++i) pilot += static_cast<char>((i * 7 + 3) & 0xFF);
  pilot += '\x02';  // the tournament the program asks for
  for (int i = 0; i < 3000; ++i) pilot += static_cast<char>((i * 13 + 5) & 0xFF);
  auto contents = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::map<std::string, std::string> normal;
  for (const char* ending : {"normal", "C-c", "SIGTERM"}) {
    SCOPED_TRACE(ending);
    const std::filesystem::path game = dir_ + "/game-" + ending;
    std::filesystem::create_directories(game);
    std::ofstream(game / "ACE.CHR", std::ios::binary) << pilot;
    std::filesystem::copy_file(std::string(KORVAN_FIXTURES) + "/gif/c8-120x90.gif",
                               game / "FACE.GIF");
    Start(100, 30,
          "sh -c " + ShellQuote("cd " + ShellQuote(game.string()) + " && echo $$ > " +
                                ShellQuote(dir_ + "/pid") + " && exec " +
                                ShellQuote(KORVAN_BINARY) + " --terminal --fast"));
    Expect("Press any key");
    tmux_->Keys({"Space"});
    Expect("FACE.GIF");
    NextWindow(3);  // the files list is the third window after the path field
    tmux_->Keys({"Down"});
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
      return s.find("SELECT") == std::string::npos;
    })) << tmux_->last();
    tmux_->Keys({"Enter"});  // the frame where it is
    ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
      return s.find("Enter name of character") != std::string::npos ||
             s.find("Do you wish to convert") != std::string::npos;
    })) << tmux_->last();
    if (tmux_->last().find("Do you wish to convert") != std::string::npos) {
      Expect("Do you wish to convert", true);
      tmux_->Keys({"y", "Enter"});
      Expect("Treat black as transparent or opaque", true);
      tmux_->Keys({"t", "Enter"});
    }
    Expect("Enter name of character", true);
    tmux_->Keys({"A", "C", "E", "Enter"});
    ASSERT_TRUE(tmux_->WaitForText("Done.")) << tmux_->last();
    if (std::string(ending) == "C-c") tmux_->Keys({"C-c"});
    if (std::string(ending) == "SIGTERM") {
      kill(ProbePid(), SIGTERM);  // korvan took the place of the shell that wrote its pid
    }
    ASSERT_TRUE(tmux_->WaitForText("REPORTED", 10)) << tmux_->last();
    EXPECT_NE(tmux_->last().find("EXIT=0"), std::string::npos) << tmux_->last() << Errors();
    EXPECT_FALSE(std::filesystem::exists(game / "TEMP.KVT"));
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(game)) {
      files[e.path().filename().string()] = contents(e.path());
    }
    EXPECT_NE(files["ACE.CHR"], pilot) << "the picture was written";
    if (normal.empty()) {
      normal = files;
    } else {
      EXPECT_TRUE(files == normal) << "the same files as a normal end";
    }
  }
}

}  // namespace
}  // namespace host::terminal::testing

namespace host::terminal::testing {
namespace {

// A terminal of fewer than 25 rows shows the rows the program works in.
class ShortTerminal : public TerminalRun {
 public:
  // korvan in the demo folder (PICS\PILOT.GIF and the pilot ACE), as `make run` starts it.
  // Without the folder no pane is started: the test must stop at the failure.
  [[nodiscard]] ::testing::AssertionResult StartKorvan(int width, int height) {
    game_ = dir_ + "/demo";
    const std::string script = (std::filesystem::path(KORVAN_FIXTURES).parent_path().parent_path() /
                                "tools" / "make-demo.py")
                                   .string();
    const std::string said = RunCommand({"python3", script, game_});
    std::ifstream in(game_ + "/ACE.CHR", std::ios::binary);
    pilot_.assign(std::istreambuf_iterator<char>(in), {});
    if (pilot_.empty()) {
      return ::testing::AssertionFailure()
             << "python3 " << script << " made no demo folder with ACE.CHR in " << game_
             << (said.empty() ? "" : "; it wrote:\n" + said);
    }
    Start(width, height,
          "sh -c " + ShellQuote("cd " + ShellQuote(game_) + " && exec " +
                                ShellQuote(KORVAN_BINARY) + " --terminal --fast"));
    return ::testing::AssertionSuccess();
  }
  // From the title screen to the dirs list, the second window after the path field.
  void ToTheDirsList() {
    Expect("Press any key");
    tmux_->Keys({"Space"});
    Expect("PICS");
    NextWindow(2);
  }
  // Into PICS, which makes the path field current again.
  void OpenPics() {
    ToTheDirsList();
    tmux_->Keys({"Down"});
    tmux_->Keys({"Enter"});
    Expect("C:\\PICS ");
  }
  // The files list, three windows on, and the picture in it.
  void ChoosePilotGif() {
    Expect("PILOT.GIF");
    NextWindow(3);
  }
  // The pane has the rows it was given (nothing drawn past them scrolled the terminal).
  void ExpectRows(int rows) {
    EXPECT_EQ(static_cast<int>(Lines(tmux_->Capture(true)).size()), rows) << tmux_->Capture();
  }
  // Enter on the chosen file, and Enter on the frame where it is: the first question.
  void TakeFileAndFrame() {
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
      return s.find("SELECT") == std::string::npos;
    })) << tmux_->last();
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) {
      return s.find("Enter name of character") != std::string::npos ||
             s.find("Do you wish to convert") != std::string::npos;
    })) << tmux_->last();
  }
  std::string game_, pilot_;
};

TEST_F(ShortTerminal, TheWholeDemoJobByKeyboardIn80x24) {
  ASSERT_TRUE(StartKorvan(80, 24));
  Expect("Press any key");
  // Rows below the view: the mark in the last cell.
  EXPECT_EQ(At(23, 79).glyph, "\u25bc");
  OpenPics();
  Expect("Or Select File and Click OK");
  ExpectRows(24);
  ChoosePilotGif();
  TakeFileAndFrame();
  if (tmux_->last().find("Do you wish to convert") != std::string::npos) {
    Expect("Do you wish to convert", true);
    tmux_->Keys({"y"});
    Expect("y", true);
    tmux_->Keys({"Enter"});
    Expect("Treat black as transparent or opaque", true);
    tmux_->Keys({"t"});
    Expect("t", true);
    tmux_->Keys({"Enter"});
  }
  Expect("Enter name of character", true);
  tmux_->Keys({"A", "C", "E"});
  Expect("ACE", true);
  ExpectRows(24);
  tmux_->Keys({"Enter"});
  Expect("Done.");
  ASSERT_TRUE(tmux_->WaitForText("REPORTED", 10)) << tmux_->last();
  EXPECT_NE(tmux_->last().find("EXIT=0"), std::string::npos) << tmux_->last() << Errors();
  std::ifstream in(game_ + "/ACE.CHR", std::ios::binary);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}), pilot_) << "the picture is in";
  EXPECT_TRUE(std::filesystem::exists(game_ + "/ACE.BAK"));
}

TEST_F(ShortTerminal, ResizedMidDialogLosingNothing) {
  ASSERT_TRUE(StartKorvan(80, 30));
  ToTheDirsList();
  tmux_->Resize(80, 24);
  Expect("Or Select File and Click OK");
  ExpectRows(24);
  EXPECT_EQ(At(23, 79).glyph, "\u25bc") << tmux_->last();
  // Too small: it says how large it must be; keys typed meanwhile still reach the dialog.
  tmux_->Resize(80, 19);
  Expect("at least 80 x 20");
  tmux_->Keys({"Down"});
  tmux_->Keys({"Enter"});
  usleep(300000);
  tmux_->Resize(80, 30);
  Expect("C:\\PICS ");
  EXPECT_EQ(tmux_->last().find("at least"), std::string::npos) << tmux_->last();
  EXPECT_EQ(At(23, 79).glyph, "\u2593") << "the whole screen, no mark";
  ChoosePilotGif();
  tmux_->Resize(80, 24);
  TakeFileAndFrame();
}

TEST_F(ShortTerminal, TheViewFollowsTheRowWrittenLastAndMovesByHand) {
  StartProbe(80, 24);
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  EXPECT_EQ(Row(0), " PROBE READY        RED       BRIGHT");
  EXPECT_EQ(At(23, 79).glyph, "\u25bc");
  // The cursor hidden, the program writes the 25th row: the view moves one row down.
  tmux_->Keys({"h"});
  ASSERT_TRUE(tmux_->WaitForText("KEYS 1")) << tmux_->last();
  tmux_->Keys({"l"});
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(23) == "LAST ROW"; }))
      << tmux_->last();
  EXPECT_TRUE(Row(0).starts_with("\u2554\u2550\u2557 \u2593\u2591 ")) << "one row, no more";
  EXPECT_EQ(At(0, 79).glyph, "\u25b2");
  // By hand back up; writing in rows the view shows does not move it.
  tmux_->Keys({"S-PPage"});
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) {
    return Row(0) == " PROBE READY        RED       BRIGHT";
  })) << tmux_->last();
  tmux_->Keys({"Z"});
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(5) == "KEYS 3"; }))
      << tmux_->last();
  EXPECT_EQ(Row(2), "KEY ch=5A scan=2C") << "Shift+PgUp reached no program";
  EXPECT_EQ(Row(0), " PROBE READY        RED       BRIGHT");
  tmux_->Keys({"S-NPage"});
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(23) == "LAST ROW"; }))
      << tmux_->last();
  // The wheel, for terminals that keep Shift+PgUp to themselves.
  tmux_->Bytes("\x1b[<64;5;5M");
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) {
    return Row(0) == " PROBE READY        RED       BRIGHT";
  })) << tmux_->last();
  tmux_->Bytes("\x1b[<65;5;5M");
  ASSERT_TRUE(tmux_->WaitFor([&](const std::string&) { return Row(23) == "LAST ROW"; }))
      << tmux_->last();
  // The mouse on the terminal's first row is on the screen's second (its report on the
  // screen's fourth row shows on the terminal's third).
  tmux_->Bytes("\x1b[<35;2;1M");
  EXPECT_TRUE(tmux_->WaitFor([&](const std::string&) {
    return Row(2).starts_with("MOUSE x=8 y=8 ");
  })) << tmux_->last();
}

TEST_F(ShortTerminal, KeyHelpOnThePictureListsTheFrameKeysFirst) {
  StartProbe(80, 24);
  ASSERT_TRUE(tmux_->WaitForText("MOUSE")) << tmux_->last();
  tmux_->Keys({"g"});
  ExpectFrameShown(*tmux_, 80, 24);
  tmux_->Keys({"F1"});
  ASSERT_TRUE(tmux_->WaitForText("Press any key to go on.")) << tmux_->last();
  const std::string help = tmux_->last();
  const size_t frame = help.find("Left, Right, Up, Down"), host = help.find("Around it:");
  ASSERT_NE(frame, std::string::npos) << help;
  EXPECT_LT(help.find("On the picture:"), frame) << help;
  EXPECT_LT(frame, help.find("keep the part inside the frame")) << help;
  EXPECT_LT(help.find("2 seconds"), host) << help;
  EXPECT_LT(host, help.find("Shift+PgUp/Dn, wheel")) << help;
  EXPECT_EQ(help.find("next window"), std::string::npos) << "no keys of the text screens";
  tmux_->Keys({"Enter"});
  ExpectFrameShown(*tmux_, 80, 24);
  // On a text screen the program's keys come first.
  tmux_->Keys({"t"});
  ASSERT_TRUE(tmux_->WaitForText("TEXT AGAIN")) << tmux_->last();
  tmux_->Keys({"F1"});
  ASSERT_TRUE(tmux_->WaitForText("Press any key to go on.")) << tmux_->last();
  EXPECT_LT(tmux_->last().find("In the program:"), tmux_->last().find("Around it:"))
      << tmux_->last();
  EXPECT_EQ(tmux_->last().find("On the picture:"), std::string::npos) << tmux_->last();
}

}  // namespace
}  // namespace host::terminal::testing
