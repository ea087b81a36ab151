// Setting the terminal up for a run and probing what it can show.
#include "host/terminal/setup.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/terminal/signals.h"
#include "host/terminal/terminfo.h"

extern char** environ;

namespace host::terminal {
namespace {

constexpr const char* kFallbackType = "xterm-256color";
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Asks whether a one-pixel kitty image would be taken, without showing anything.
constexpr const char* kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

// The terminal description curses works with for `term`: its own where terminfo knows it,
// else xterm-256color, which nearly every terminal emulator follows (a TERM=xterm-kitty
// without its terminfo entry, say); none at all when even that is missing. An xterm-like
// terminal that terminfo gives eight colours shows sixteen all the same: it is driven through
// xterm-256color's first sixteen (`bright8`), its bright foregrounds drawn as bold.
std::string CursesType(const char* term, bool& bright8) {
  bright8 = false;
  std::string name = term != nullptr ? term : "";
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

// Glyphs need UTF-8; an unset locale says nothing about the terminal.
void UseUtf8() {
  setlocale(LC_ALL, "");
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset == "UTF-8") return;
  const char* ctype = setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) {
    setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// Raw input for the decoder; Ctrl+C stays a way out, every other Ctrl+letter reaches the
// program.
void RawInput() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the bytes are decoded here, mouse reports included
  meta(stdscr, TRUE);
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
}

}  // namespace

Abilities Session::Open(bool mouse) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw Refusal{"standard input and output are no terminal"};
  }
  UseUtf8();
  Abilities abilities;
  SaveModes();
  InstallSignals();  // before curses, so curses leaves SIGWINCH to us
  // Asked first on its own: curses gives up on an unknown terminal type less tidily.
  const std::string type = CursesType(std::getenv("TERM"), abilities.bright8);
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
  RawInput();
  if (has_colors()) {
    start_color();
    // Pair 0 is the terminal's own colours, whatever its theme makes them: grey on black is a
    // pair of its own, not taken for the default.
    assume_default_colors(-1, -1);
    abilities.colors = abilities.bright8 ? 16 : COLORS;
  }
  abilities.cursorShape = Capability("Ss");
  const std::vector<std::string> env = Environment();
  abilities.pictureMode = DetectPictureMode(env);
  abilities.depth =
      abilities.bright8 ? ColorDepth::Bright8 : DetectColorDepth(env, abilities.colors);
  // What an interrupted run must still undo.
  std::string restore = mouse_ ? kMouseOff : "";
  restore += ErasePictures(abilities.pictureMode);
  restore += Capability("Se") + Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  SetRestoreBytes(restore);
  ArmRestore(true);
  if (mouse_) Emit(kMouseOn);
  return abilities;
}

void Session::ImagesFound(PictureMode mode) {
  if (mode == PictureMode::Kitty) {
    SetRestoreBytes(ErasePictures(mode) + std::string(RestoreBytes()));
  }
}

void Session::Close(const std::string& undo) {
  if (!active_) return;
  active_ = false;
  Emit((mouse_ ? kMouseOff : "") + undo);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  ArmRestore(false);
  RestoreModes();
  RemoveSignals();
}

std::string ImageProbe::Ask(PictureMode detected) {
  const char* term = std::getenv("TERM");
  asked_ = detected == PictureMode::Symbols && std::getenv("KORVAN_GRAPHICS") == nullptr &&
           !(term != nullptr && std::strcmp(term, "linux") == 0);
  if (!asked_) return {};
  // The kitty query comes first, so its answer (when there is one) precedes the attributes.
  // tmux and screen take a kitty query (an APC string) for a title and keep it on show; they
  // pass no images on anyway.
  return (InMultiplexer(Environment()) ? "" : std::string(kKittyQuery)) + "\x1b[16t\x1b[c";
}

std::optional<PictureMode> ImageProbe::Answer(const TerminalReply& reply) {
  if (!asked_) return std::nullopt;
  if (reply.kind == TerminalReply::Kind::KittyGraphics) {
    kittyAnswered_ = true;
    return std::nullopt;
  }
  if (reply.kind != TerminalReply::Kind::DeviceAttributes) return std::nullopt;
  asked_ = false;  // the last answer
  if (kittyAnswered_) return PictureMode::Kitty;
  if (std::find(reply.params.begin(), reply.params.end(), 4) != reply.params.end()) {
    return PictureMode::Sixel;
  }
  return PictureMode::Symbols;
}

void Emit(const std::string& bytes) {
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

std::string Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

}  // namespace host::terminal
