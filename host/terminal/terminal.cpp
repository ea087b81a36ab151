// The terminal front end: curses for the text screen, chafa for the graphics screen, raw input
// decoded into BIOS keystrokes and mouse driver events.
#include "host/terminal/terminal.h"
#include "host/record.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/keyhelp.h"
#include "host/picture_hold.h"
#include "host/terminal/colors.h"
#include "host/terminal/frame.h"
#include "host/terminal/glyphs.h"
#include "host/terminal/images.h"
#include "host/terminal/input.h"
#include "host/terminal/picture.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminfo.h"

extern char** environ;

namespace host::terminal {
namespace {

constexpr int kRows = pc::kTextRows, kColumns = pc::kTextColumns;
constexpr double kEscapeDelay = 0.05;
constexpr double kButtonSpacing = 0.03;
constexpr double kTextFrame = 1.0 / 60, kPictureFrame = 1.0 / 30;
// How long a release waits for the program to look at the mouse after a press.
constexpr double kPressSeen = 0.5;
constexpr uint8_t kF1Scan = 0x3B;
// How far the clock jumps when a stop signal lets a pause run out (longer than any pause).
constexpr double kPauseSkip = 60;

std::string Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

constexpr const char* kFallbackType = "xterm-256color";

// The terminal description curses works with for `term`: its own where terminfo knows it,
// else xterm-256color, which nearly every terminal emulator follows (a TERM=xterm-kitty
// without its terminfo entry, say); none at all when even that is missing. An xterm-like
// terminal that terminfo gives eight colours shows sixteen all the same: it is driven through
// xterm-256color's first sixteen (`bright8`), its bright foregrounds drawn as bold.
std::string CursesType(const char* term, bool& bright8) {
  bright8 = false;
  const std::string name = term != nullptr ? term : "";
  const int colours = name.empty() ? -1 : TerminalColours(name.c_str());
  if (colours < 0) return TerminalColours(kFallbackType) < 0 ? "" : kFallbackType;
  const bool xtermLike =
      name.starts_with("xterm") || name.starts_with("rxvt") || name.starts_with("putty");
  if (colours == 8 && xtermLike && TerminalColours(kFallbackType) >= 16) {
    bright8 = true;
    return kFallbackType;
  }
  return name;
}

std::vector<std::string> Environment() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

// ---- The host -------------------------------------------------------------------------------

// Why the terminal cannot take the screen; thrown before anything has run.
struct Refusal {
  std::string reason;
};

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Asks whether a one-pixel kitty image would be taken, without showing anything.
constexpr const char* kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

class TerminalHost final : public pc::Host {
 public:
  TerminalHost() : start_(std::chrono::steady_clock::now()) {}
  ~TerminalHost() override { Finish(); }

  double Seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() +
           skipped_;
  }
  void Poll(pc::Pc& pc, pc::PollKind kind) override;
  // The terminal keeps answering while a picture is made; Ctrl+C ends the run.
  void Busy(pc::Pc& pc) override;
  void Tone(int frequencyHz, double seconds) override;
  // Leaving the graphics mode: the last frame stays until it has been seen (PictureHold).
  void ModeChanging(pc::Pc& pc, uint8_t mode) override;

  void Start(bool mouse, bool hold);
  // Gives the terminal back; idempotent.
  void Finish();

 private:
  uint64_t lastGeneration_ = 0;
  bool ReadInput(int timeoutMs);
  bool Deliver(pc::Pc& pc);
  void DeliverMouse(pc::Pc& pc, const MouseEvent& m);
  // What the terminal answered about itself.
  void Learn(const TerminalReply& reply);
  void Draw(pc::Pc& pc);
  void DrawText(pc::Pc& pc);
  void DrawPicture(pc::Pc& pc);
  // What brings the terminal from what it shows to `target`.
  std::string PictureBytes(const PictureTarget& target);
  void DrawTooSmall();
  void DrawHelp();
  // Draws what changed once the frame's time has come, or at once with `at`.
  void DrawWhenDue(pc::Pc& pc, bool at = false);
  // When the wait in a poll must end at the latest.
  double NextWake(pc::Pc& pc);
  bool WaitForHoldKey(pc::Pc& pc, double seconds);
  void PlaceCursor(const pc::VideoState& video);
  void Resize();
  void Invalidate();
  void Emit(const std::string& bytes);
  bool TooSmall() const { return LINES < kRows || COLS < kColumns; }
  // The cells the graphics screen covers: the largest 4:3 area.
  std::pair<int, int> PictureArea() const;

  std::chrono::steady_clock::time_point start_;
  double skipped_ = 0;  // time let pass at once: pauses run out after a stop signal
  SCREEN* screen_ = nullptr;
  bool active_ = false;
  bool mouse_ = false;
  int colors_ = 0;
  InputDecoder decoder_;
  std::optional<InputEvent> held_;
  double lastInput_ = 0;
  double nextDraw_ = 0;
  double lastBeep_ = -1;
  double nextButtonAt_ = 0;
  double pressedAt_ = -1;
  int pressedButton_ = 0;             // the button of the last press handed over
  uint64_t statusReadsAtButton_ = 0;  // the driver's status reads when a button last changed
  uint64_t drawnGeneration_ = 0;
  bool helpShown_ = false;
  PictureHold hold_{false};
  std::string cursorShape_;  // Ss, when the terminal has it

  // What the terminal shows now.
  enum class Shown { Nothing, Text, Picture, TooSmall, Help };
  Shown shown_ = Shown::Nothing;
  std::array<uint16_t, kRows * kColumns> cells_{};
  std::array<uint8_t, 16> palette_{};
  bool blink_ = true;
  int cursorState_ = -1;  // 0 hidden, 1 shown
  int cursorStyle_ = -1;  // the shape number sent last
  std::vector<uint8_t> pixels_;
  std::vector<SymbolCell> symbolCells_;   // as last sent
  std::optional<FramePosition> frame_;    // where the selection frame is, when there is one
  std::vector<PictureText> pictureText_;  // characters the BIOS wrote on the picture
  Dac dac_{};
  std::pair<int, int> pictureArea_{};
  KittyScreen kitty_;
  SixelScreen sixel_;
  PictureMode pictureMode_ = PictureMode::Symbols;
  ColorDepth depth_ = ColorDepth::Indexed256;
  int cellWidth_ = 8, cellHeight_ = 16;
  bool pixelsKnown_ = false;  // the system tells the window's size in pixels
  bool askedForImages_ = false;
  bool kittyAnswered_ = false;
  bool bright8_ = false;  // sixteen colours shown through eight, bold and 100-107
  // Whether a button went down inside the screen, so its release belongs to the program.
  std::array<bool, 3> pressed_{};
};

void TerminalHost::Start(bool mouse, bool hold) {
  hold_ = PictureHold(hold);
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw Refusal{"standard input and output are no terminal"};
  }
  setlocale(LC_ALL, "");
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset != "UTF-8") {
    // An unset locale says nothing about the terminal; the glyphs need UTF-8.
    const char* ctype = setlocale(LC_CTYPE, nullptr);
    if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) {
      setlocale(LC_CTYPE, "C.UTF-8");
    }
  }
  SaveModes();
  InstallSignals();  // before curses, so curses leaves SIGWINCH to us
  // Asked first on its own: curses gives up on an unknown terminal type less tidily.
  const std::string type = CursesType(std::getenv("TERM"), bright8_);
  if (!type.empty() && !TerminalAddressesCursor(type.c_str())) {
    RemoveSignals();
    throw Refusal{"the terminal type '" + type +
                  "' cannot move the cursor to a place on the screen (terminfo has no cup for "
                  "it); set TERM to the type of a terminal that can"};
  }
  if (!type.empty()) screen_ = newterm(type.c_str(), stdout, stdin);
  if (screen_ == nullptr) {
    RemoveSignals();
    const char* term = std::getenv("TERM");
    throw Refusal{std::string("the terminal type '") + (term ? term : "") +
                  "' is not known to curses, nor is " + kFallbackType};
  }
  active_ = true;
  mouse_ = mouse;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the bytes are decoded here, mouse reports included
  meta(stdscr, TRUE);
  // Ctrl+C stays a way out; every other Ctrl+letter reaches the program.
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_lflag |= ISIG;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
    t.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  if (has_colors()) {
    start_color();
    // Pair 0 is the terminal's own colours, whatever its theme makes them: grey on black is a
    // pair of its own, not taken for the default.
    assume_default_colors(-1, -1);
    colors_ = bright8_ ? 16 : COLORS;
  }
  cursorShape_ = Capability("Ss");
  const std::vector<std::string> env = Environment();
  pictureMode_ = DetectPictureMode(env);
  depth_ = bright8_ ? ColorDepth::Bright8 : DetectColorDepth(env, colors_);
  // What an interrupted run must still undo.
  std::string restore = mouse_ ? kMouseOff : "";
  restore += ErasePictures(pictureMode_);
  restore += Capability("Se") + Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  SetRestoreBytes(restore);
  ArmRestore(true);
  if (mouse_) Emit(kMouseOn);
  Resize();
  // The environment cannot tell every terminal that takes images; the terminal itself can.
  // The kitty query comes first, so its answer (when there is one) precedes the attributes.
  const char* term = std::getenv("TERM");
  askedForImages_ = pictureMode_ == PictureMode::Symbols &&
                    std::getenv("KORVAN_GRAPHICS") == nullptr &&
                    !(term != nullptr && std::strcmp(term, "linux") == 0);
  // tmux and screen take a kitty query (an APC string) for a title and keep it on show; they
  // pass no images on anyway.
  if (askedForImages_)
    Emit((InMultiplexer(env) ? "" : std::string(kKittyQuery)) + "\x1b[16t\x1b[c");
}

void TerminalHost::Learn(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReply::Kind::CellSize:
      // The window size in pixels, when the system has it, follows font changes too.
      if (!pixelsKnown_ && reply.params.size() == 2 && reply.params[0] > 0 && reply.params[1] > 0 &&
          (cellHeight_ != reply.params[0] || cellWidth_ != reply.params[1])) {
        cellHeight_ = reply.params[0];
        cellWidth_ = reply.params[1];
        // The picture's area follows the cells' shape.
        if (shown_ == Shown::Picture) {
          Emit(ErasePictures(pictureMode_));
          Invalidate();
        }
      }
      return;
    case TerminalReply::Kind::KittyGraphics:
      if (askedForImages_) kittyAnswered_ = true;
      return;
    case TerminalReply::Kind::DeviceAttributes:
      break;
  }
  if (!askedForImages_) return;
  askedForImages_ = false;  // the last answer
  PictureMode mode = PictureMode::Symbols;
  if (kittyAnswered_) {
    mode = PictureMode::Kitty;
  } else if (std::find(reply.params.begin(), reply.params.end(), 4) != reply.params.end()) {
    mode = PictureMode::Sixel;
  }
  if (mode == pictureMode_) return;
  if (shown_ == Shown::Picture) Invalidate();
  pictureMode_ = mode;
  if (mode == PictureMode::Kitty)
    SetRestoreBytes(ErasePictures(mode) + std::string(RestoreBytes()));
}

void TerminalHost::Finish() {
  if (!active_) return;
  active_ = false;
  std::string undo = mouse_ ? kMouseOff : "";
  if (shown_ == Shown::Picture) undo += ErasePictures(pictureMode_);
  const std::string se = Capability("Se");
  if (cursorStyle_ >= 0) undo += se;
  Emit(undo);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  ArmRestore(false);
  RestoreModes();
  RemoveSignals();
}

void TerminalHost::Emit(const std::string& bytes) {
  if (bytes.empty()) return;
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void TerminalHost::Tone(int, double) {
  if (!active_) return;
  // A run of beeps would be one long noise on a real speaker; one bell stands for it.
  const double now = Seconds();
  if (lastBeep_ >= 0 && now - lastBeep_ < 0.1) return;
  lastBeep_ = now;
  beep();
}

bool TerminalHost::ReadInput(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  if ((p.revents & POLLIN) == 0) {
    if (p.revents & (POLLHUP | POLLERR)) throw Stop{129};
    return false;
  }
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n == 0) throw Stop{129};  // the terminal went away
  if (n < 0) return false;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  lastInput_ = Seconds();
  return true;
}

std::pair<int, int> TerminalHost::PictureArea() const {
  // The picture fills a 4:3 screen on a PC; here that shape is made of cells of the terminal's
  // own proportions. A sixel image reaching the last line would scroll the screen.
  const int lines = pictureMode_ == PictureMode::Sixel ? std::max(1, LINES - 1) : LINES;
  const int byWidth = (COLS * cellWidth_ * 3 + 2 * cellHeight_) / (4 * cellHeight_);
  if (byWidth <= lines) return {COLS, std::max(1, byWidth)};
  const int byHeight = (lines * cellHeight_ * 4 + (3 * cellWidth_) / 2) / (3 * cellWidth_);
  return {std::clamp(byHeight, 1, COLS), lines};
}

void TerminalHost::DeliverMouse(pc::Pc& pc, const MouseEvent& m) {
  int areaColumns = kColumns, areaRows = kRows;
  if (pc.Vid().GraphicsMode()) std::tie(areaColumns, areaRows) = PictureArea();
  const bool inside = m.column < areaColumns && m.row < areaRows;
  const int x = std::min(m.column, areaColumns - 1) * pc::kMouseWidth / areaColumns;
  const int y = std::min(m.row, areaRows - 1) * pc::kMouseHeight / areaRows;
  switch (m.kind) {
    case MouseEvent::Kind::Move:
      host::MoveMouse(pc, x, y);
      break;
    case MouseEvent::Kind::Press:
      // A press beside the PC screen is no press on it.
      if (!inside || m.button < 0 || m.button > 2) break;
      host::MoveMouse(pc, x, y);
      host::PressMouse(pc, m.button);
      pressed_[static_cast<size_t>(m.button)] = true;
      break;
    case MouseEvent::Kind::Release:
      host::MoveMouse(pc, x, y);
      for (int b = 0; b < 3; ++b) {
        if ((m.button == b || m.button < 0) && pressed_[static_cast<size_t>(b)]) {
          host::ReleaseMouse(pc, b);
          pressed_[static_cast<size_t>(b)] = false;
        }
      }
      break;
  }
}

bool TerminalHost::Deliver(pc::Pc& pc) {
  bool any = false;
  const bool quiet = Seconds() - lastInput_ >= kEscapeDelay;
  while (true) {
    std::optional<InputEvent> e = held_ ? held_ : decoder_.Next(quiet);
    held_.reset();
    if (!e) break;
    if (const auto* reply = std::get_if<TerminalReply>(&*e)) {
      Learn(*reply);
      continue;
    }
    if (const auto* key = std::get_if<pc::Keystroke>(&*e)) {
      // The key help: F1 opens it, the next key closes it; neither reaches the program.
      if (helpShown_ || (key->ch == 0 && key->scan == kF1Scan)) {
        helpShown_ = !helpShown_;
        if (!helpShown_) Invalidate();
        any = true;
        continue;
      }
      if (pc.Keys().Size() >= pc::kKeyboardCapacity) {
        held_ = e;  // typed ahead: it goes in when the program has taken a key
        break;
      }
      host::PushKey(pc, *key);
    } else if (mouse_) {
      const auto& m = std::get<MouseEvent>(*e);
      if (m.kind != MouseEvent::Kind::Move) {
        // Presses and releases that came in one read are handed over a little apart, as a
        // hand makes them, so the program sees each one (a double click among them); and a
        // release waits until the program has asked for the mouse's state since the press, so
        // a quick tap is never lost to a program that only looks at the buttons held down.
        // The press has been seen once the program asked for the status since the last button
        // change or took the button's presses; the release then goes in at once, so that a
        // second press follows in time for a double click.
        const double now = Seconds();
        const pc::MouseState& mouse = pc.Mouse().State();
        const bool seen = mouse.statusReads != statusReadsAtButton_ ||
                          mouse.pressCount[static_cast<size_t>(pressedButton_)] == 0;
        const bool unseen = !seen && now < pressedAt_ + kPressSeen;
        if (now < nextButtonAt_ || (m.kind == MouseEvent::Kind::Release && unseen)) {
          held_ = e;
          break;
        }
        nextButtonAt_ = now + kButtonSpacing;
      }
      DeliverMouse(pc, m);
      if (m.kind != MouseEvent::Kind::Move) statusReadsAtButton_ = pc.Mouse().State().statusReads;
      if (m.kind == MouseEvent::Kind::Press) {
        pressedAt_ = Seconds();
        pressedButton_ = std::clamp(m.button, 0, 2);
      }
    }
    any = true;
  }
  return any;
}

double TerminalHost::NextWake(pc::Pc& pc) {
  const double now = Seconds();
  // Every wait ends at the next tick of the PC's clock, whatever the program polled: its
  // timed waits count ticks (or seconds, which a tick's length serves well enough), and a
  // loop that polls several things still wakes at most once a tick.
  double until = (std::floor(now * pc::kTicksPerSecond) + 1) / pc::kTicksPerSecond;
  if (decoder_.Pending()) until = std::min(until, lastInput_ + kEscapeDelay);
  if (held_ && std::holds_alternative<MouseEvent>(*held_)) {
    until = std::min(until, std::max(nextButtonAt_, now + kButtonSpacing / 3));
  }
  if (pc.Vid().State().generation != drawnGeneration_) until = std::min(until, nextDraw_);
  return until;
}

void TerminalHost::Busy(pc::Pc& pc) {
  if (StopSignal() != 0) throw Stop{128 + StopSignal()};
  if (!active_) return;
  if (TakeResized()) Resize();
  if (ReadInput(0)) Deliver(pc);
  DrawWhenDue(pc);
}

void TerminalHost::Poll(pc::Pc& pc, pc::PollKind kind) {
  if (StopSignal() != 0) {
    // A pause that ends by itself runs out at once, so the program can finish its last steps
    // (after "Done." it still tidies up); any other wait ends the run.
    if (kind != pc::PollKind::Pause) throw Stop{128 + StopSignal()};
    skipped_ += kPauseSkip;
    return;
  }
  if (!active_) return;
  if (TakeResized()) Resize();
  bool delivered = false;
  if (ReadInput(0)) delivered = Deliver(pc);
  if (held_ || decoder_.Pending()) delivered = Deliver(pc) || delivered;
  DrawWhenDue(pc);
  // Nothing new: wait for input in the terminal (or until the next thing the program or the
  // screen needs), so an idle program costs nothing. A program that changed the screen since
  // its last poll is busy (the colour conversion reads the keyboard once a pixel) and must
  // not be slowed down, nor one that has keys waiting.
  const uint64_t generation = pc.Vid().State().generation;
  const bool busy = generation != lastGeneration_;
  lastGeneration_ = generation;
  if (delivered || busy || !pc.Keys().Empty()) return;
  // The program has done what it had to: what it changed shows now, not a frame later.
  DrawWhenDue(pc, true);
  const double rest = NextWake(pc) - Seconds();
  if (ReadInput(std::max(0, static_cast<int>(std::ceil(rest * 1000))))) Deliver(pc);
  if (held_ || decoder_.Pending()) Deliver(pc);
  if (TakeResized()) Resize();
  DrawWhenDue(pc);
}

void TerminalHost::DrawWhenDue(pc::Pc& pc, bool at) {
  const double now = Seconds();
  const uint64_t generation = pc.Vid().State().generation;
  // What the program shows changes only with the generation; the help and a new size need
  // a redraw of their own.
  if (generation == drawnGeneration_ && shown_ != Shown::Nothing &&
      (shown_ == Shown::Help) == helpShown_) {
    return;
  }
  if (!at && now < nextDraw_) return;
  Draw(pc);
  drawnGeneration_ = generation;
  hold_.Shown(pc.Vid().State(), now);
  // The next frame waits at least twice as long as this one took to draw, so a busy program
  // (the colour conversion polls the keyboard once a pixel) keeps most of the time even when
  // a picture is slow to render.
  const double after = Seconds();
  const double frame = pc.Vid().GraphicsMode() ? kPictureFrame : kTextFrame;
  nextDraw_ = after + std::max(frame, 2 * (after - now));
}

void TerminalHost::ModeChanging(pc::Pc& pc, uint8_t mode) {
  if (!active_ || StopSignal() != 0 || !PictureHold::LeavesGraphics(pc.Vid().State(), mode)) {
    return;
  }
  hold_.Run([this] { return Seconds(); },
            [&] {
              nextDraw_ = 0;
              DrawWhenDue(pc);
            },
            [&](double seconds) { return WaitForHoldKey(pc, seconds); });
}

bool TerminalHost::WaitForHoldKey(pc::Pc& pc, double seconds) {
  const double until = Seconds() + seconds;
  while (StopSignal() == 0) {
    const bool quiet = Seconds() - lastInput_ >= kEscapeDelay;
    while (std::optional<InputEvent> e = decoder_.Next(quiet)) {
      if (const auto* reply = std::get_if<TerminalReply>(&*e)) {
        Learn(*reply);
      } else if (std::holds_alternative<pc::Keystroke>(*e)) {
        return true;  // the key only ends the wait; it does not reach the program
      } else if (mouse_) {
        const auto& m = std::get<MouseEvent>(*e);
        if (m.kind == MouseEvent::Kind::Move) DeliverMouse(pc, m);
      }
    }
    if (TakeResized()) {
      Resize();
      DrawWhenDue(pc);
    }
    double left = until - Seconds();
    if (left <= 0) return false;
    if (decoder_.Pending()) left = std::min(left, kEscapeDelay);  // an Esc, or more to come
    ReadInput(std::max(1, static_cast<int>(std::ceil(left * 1000))));
  }
  return true;
}

void TerminalHost::Resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      pixelsKnown_ = true;
      cellWidth_ = std::max(1, ws.ws_xpixel / ws.ws_col);
      cellHeight_ = std::max(1, ws.ws_ypixel / ws.ws_row);
    }
  }
  if (shown_ == Shown::Picture) Emit(ErasePictures(pictureMode_));
  Invalidate();
  nextDraw_ = 0;
}

void TerminalHost::Invalidate() {
  shown_ = Shown::Nothing;
  cursorState_ = -1;
  pixels_.clear();
  symbolCells_.clear();
  erase();
  clearok(curscr, TRUE);
}

void TerminalHost::Draw(pc::Pc& pc) {
  if (TooSmall()) {
    DrawTooSmall();
    return;
  }
  if (helpShown_) {
    DrawHelp();
    return;
  }
  if (pc.Vid().GraphicsMode()) {
    DrawPicture(pc);
  } else {
    DrawText(pc);
  }
}

void TerminalHost::DrawTooSmall() {
  if (shown_ == Shown::TooSmall) return;
  if (shown_ == Shown::Picture) Emit(ErasePictures(pictureMode_));
  shown_ = Shown::TooSmall;
  erase();
  const std::array<std::string, 3> lines = {
      "KORVAN needs a terminal of at least 80 x 25 characters.",
      "This one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please make it larger."};
  for (int i = 0; i < static_cast<int>(lines.size()) && i < LINES; ++i) {
    mvaddnstr(i, 0, lines[static_cast<size_t>(i)].c_str(), COLS);
  }
  curs_set(0);
  cursorState_ = -1;
  refresh();
}

void TerminalHost::DrawHelp() {
  if (shown_ == Shown::Help) return;
  if (shown_ == Shown::Picture) {
    Emit(ErasePictures(pictureMode_));
    erase();
  }
  shown_ = Shown::Help;
  const std::vector<std::string> lines = KeyHelpLines(kHelpTerminal);
  size_t width = 0;
  for (const std::string& l : lines) width = std::max(width, l.size());
  const int boxWidth = static_cast<int>(width) + 4, boxHeight = static_cast<int>(lines.size()) + 2;
  const int top = std::max(0, (LINES - boxHeight) / 2), left = std::max(0, (COLS - boxWidth) / 2);
  attr_t look = A_REVERSE;
  if (colors_ > 0) {
    const int pair = alloc_pair(COLOR_WHITE, COLOR_BLUE);
    look = pair > 0 ? COLOR_PAIR(pair) | A_BOLD : A_REVERSE;
  }
  attrset(look);
  for (int row = 0; row < boxHeight && top + row < LINES; ++row) {
    std::string text(static_cast<size_t>(boxWidth), ' ');
    if (row > 0 && row <= static_cast<int>(lines.size())) {
      text.replace(2, lines[static_cast<size_t>(row - 1)].size(),
                   lines[static_cast<size_t>(row - 1)]);
    }
    mvaddnstr(top + row, left, text.c_str(), COLS - left);
  }
  attrset(A_NORMAL);
  curs_set(0);
  cursorState_ = -1;
  refresh();
}

void TerminalHost::DrawText(pc::Pc& pc) {
  const pc::VideoState& video = pc.Vid().State();
  bool all = shown_ != Shown::Text;
  if (shown_ == Shown::Picture) {
    Emit(ErasePictures(pictureMode_));
    erase();
    clearok(curscr, TRUE);
  }
  if (video.attributePalette != palette_ || video.blink != blink_) all = true;
  palette_ = video.attributePalette;
  blink_ = video.blink;
  shown_ = Shown::Text;
  bool changed = all;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint16_t word = pc.Vid().Cell(row, column);
      uint16_t& was = cells_[static_cast<size_t>(row * kColumns + column)];
      if (!all && word == was) continue;
      was = word;
      changed = true;
      const auto ch = static_cast<uint8_t>(word & 0xFF);
      const auto attribute = static_cast<uint8_t>(word >> 8);
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (colors_ > 0) {
        CellStyle s = StyleOf(attribute, video, colors_);
        if (bright8_ && s.foreground >= 8) {
          s.foreground -= 8;
          s.bold = true;
        }
        const int p = alloc_pair(s.foreground, s.background);
        pair = static_cast<short>(p < 0 ? 0 : p);
        if (s.bold) attrs |= A_BOLD;
        if (s.blink) attrs |= A_BLINK;
      } else {
        // No colours at all: a coloured background shows as reverse video.
        if ((attribute & 0x70) != 0) attrs |= A_REVERSE;
        if (attribute & 0x08) attrs |= A_BOLD;
        if (video.blink && (attribute & 0x80)) attrs |= A_BLINK;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(kCp437[ch]), L'\0'};
      cchar_t cc{};
      setcchar(&cc, glyph, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row, column, &cc);
    }
  }
  const int oldState = cursorState_;
  PlaceCursor(video);
  if (changed || cursorState_ != oldState || cursorState_ == 1) {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void TerminalHost::PlaceCursor(const pc::VideoState& video) {
  const bool visible = video.cursorVisible && (video.cursorStart & 0x20) == 0 &&
                       video.cursorRow < kRows && video.cursorColumn < kColumns;
  const int state = visible ? 1 : 0;
  if (state != cursorState_) {
    curs_set(state);
    cursorState_ = state;
  }
  if (!visible) return;
  wmove(stdscr, video.cursorRow, video.cursorColumn);
  if (!cursorShape_.empty()) {
    // A cursor reaching up to half the cell or more is a block, else an underline; both
    // blink, like the adapter's.
    const int lines = video.cursorStop - (video.cursorStart & 0x1F);
    const int style = lines >= 3 ? 1 : 3;
    if (style != cursorStyle_) {
      cursorStyle_ = style;
      putp(tiparm(cursorShape_.c_str(), style));
    }
  }
}

void TerminalHost::DrawPicture(pc::Pc& pc) {
  const auto& memory = pc.Mem().Raw();
  const size_t base = size_t{pc::kGraphicsSegment} * 16;
  const size_t count = size_t{pc::kGraphicsWidth} * pc::kGraphicsHeight;
  const std::span<const uint8_t> now = memory.subspan(base, count);
  const auto area = PictureArea();
  const pc::VideoState& video = pc.Vid().State();
  if (shown_ == Shown::Picture && area == pictureArea_ && video.dac == dac_ &&
      pixels_.size() == count && std::equal(now.begin(), now.end(), pixels_.begin())) {
    return;
  }
  if (shown_ != Shown::Picture) {
    symbolCells_.clear();
    kitty_.Forget();
    sixel_.Forget();
    // Curses keeps no picture: it must think the screen empty, and redraw it all later.
    erase();
    curs_set(0);
    cursorState_ = -1;
    refresh();
  }
  shown_ = Shown::Picture;
  const bool changed = pixels_.size() != count || video.dac != dac_ ||
                       !std::equal(now.begin(), now.end(), pixels_.begin());
  if (changed) {
    frame_ = FindFrame(now, video.dac);
    pictureText_ = FindText(now);
  }
  pixels_.assign(now.begin(), now.end());
  dac_ = video.dac;
  pictureArea_ = area;
  PictureTarget target;
  target.mode = pictureMode_;
  target.depth = depth_;
  target.columns = area.first;
  target.rows = area.second;
  target.cellWidth = cellWidth_;
  target.cellHeight = cellHeight_;
  target.frame = frame_;
  target.text = pictureText_;
  Emit(PictureBytes(target));
}

std::string TerminalHost::PictureBytes(const PictureTarget& target) {
  if (target.mode != PictureMode::Symbols) {
    const ImageGeometry size = ImageSize(target);
    const RgbImage shown{size.width, size.height,
                         Resample(pixels_, dac_, size.width, size.height, target.frame)};
    if (target.mode == PictureMode::Sixel) return sixel_.Update(shown, target.columns, target.rows);
    // Kitty keeps the picture without the frame, and the frame as a small image over it.
    RgbImage plain = shown;
    if (target.frame) {
      plain.rgb = Resample(WithoutFrame(pixels_, *target.frame), dac_, size.width, size.height);
    }
    return kitty_.Update(plain, shown, target.columns, target.rows);
  }
  std::vector<SymbolCell> cells = SymbolCells(pixels_, dac_, target);
  std::string bytes = SymbolChanges(symbolCells_, cells, target.columns, target.rows);
  symbolCells_ = std::move(cells);
  return bytes;
}

// The last text screen as plain lines, for the shell to keep once curses is gone.
std::string PlainScreen(pc::Pc& pc) {
  std::vector<std::string> lines;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    for (int column = 0; column < kColumns; ++column) {
      const auto ch = static_cast<uint8_t>(pc.Vid().Cell(row, column) & 0xFF);
      line += Cp437ToUtf8(ch);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

int Run(const HostOptions& options, const std::function<int(pc::Pc&)>& program) {
  ClearStopSignal();
  TerminalHost host;
  InputRecorder recorder(host, options.recordFile);
  pc::Pc machine(recorder, options.machine);
  try {
    host.Start(options.machine.mouse, !options.fast);
  } catch (const Refusal& refusal) {
    // As with the other refusals at the start: nothing could run, and nothing did.
    std::cerr << "korvan: cannot run in the terminal: " << refusal.reason << "\n";
    return 2;
  }
  int status = 0;
  bool ownEnd = true;  // the program ended by itself (after a stop signal too, in a pause)
  try {
    status = program(machine);
  } catch (const Stop& stop) {
    status = stop.status;
    ownEnd = false;
  } catch (...) {
    host.Finish();
    throw;
  }
  host.Finish();
  if (ownEnd && !machine.Vid().GraphicsMode()) {
    const std::string screen = PlainScreen(machine);
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace host::terminal

namespace host {

int RunTerminal(const HostOptions& options) {
  return terminal::Run(
      options, [&options](pc::Pc& machine) { return RunProgram(machine, options.program); });
}

}  // namespace host
