// Terminal input bytes to BIOS keystrokes and mouse events.
#include "host/terminal/input.h"

#include <array>
#include <vector>

#include "host/core/cp437.h"
#include "host/core/keys.h"

namespace host::terminal {
namespace {

// Decodes the raw bytes of a terminal into keystrokes, mouse events and replies, one item at a
// time. InputDecoder::Next hands its whole buffer to Parse, which picks a parser by the first one
// or two bytes. Each parser looks only at the view it is given and answers with a Parsed: either
// more bytes are needed, or so many bytes are used up, with or without an event. Next alone
// removes bytes from the buffer, so a parser can start again from the first byte when more input
// has come. Every complete result must take at least one byte, or the loop in Next would not end.
constexpr char kEsc = '\x1b';

// Modifier bits as terminals encode them (parameter value - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// The order must match the rows of kNavCodes, since NavKey uses the value as an index.
enum class Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

// BIOS scan codes of the grey keys: plain, with Ctrl, with Alt.
struct NavCodes {
  uint8_t plain, ctrl, alt;
};
// One row for each Nav value, in the same order. Ctrl and Alt have codes of their own here because
// they cannot be computed from the plain code.
constexpr std::array<NavCodes, 10> kNavCodes = {{
    {scan::kUp, 0x8D, 0x98},
    {scan::kDown, 0x91, 0xA0},
    {scan::kLeft, scan::kCtrlLeft, 0x9B},
    {scan::kRight, scan::kCtrlRight, 0x9D},
    {scan::kHome, scan::kCtrlHome, 0x97},
    {scan::kEnd, scan::kCtrlEnd, 0x9F},
    {scan::kPgUp, scan::kCtrlPgUp, 0x99},
    {scan::kPgDn, scan::kCtrlPgDn, 0xA1},
    {scan::kIns, 0x92, 0xA2},
    {scan::kDel, 0x93, 0xA3},
}};

// Ctrl wins over Alt when both are held, as in FunctionKey.
pc::Keystroke NavKey(Nav key, int mods) {
  const NavCodes& c = kNavCodes[static_cast<size_t>(key)];
  // Shift does not change the grey keys' codes.
  if (mods & kCtrl) return ExtendedKey(c.ctrl);
  if (mods & kAlt) return ExtendedKey(c.alt);
  return ExtendedKey(c.plain);
}

// F1..F12 with Shift, Ctrl or Alt.
pc::Keystroke FunctionKey(int n, int mods) {
  // F11 and F12 have codes apart from the first ten, two for each modifier. F12 with Alt has i = 1
  // and gives 0x8B + 1 = 0x8C.
  if (n >= 11) {
    const int i = n - 11;
    if (mods & kCtrl) return ExtendedKey(static_cast<uint8_t>(0x89 + i));
    if (mods & kAlt) return ExtendedKey(static_cast<uint8_t>(0x8B + i));
    if (mods & kShift) return ExtendedKey(static_cast<uint8_t>(0x87 + i));
    return ExtendedKey(static_cast<uint8_t>(0x85 + i));
  }
  // Here each modifier has a run of ten codes: Shift+F5 has i = 4 and gives 0x54 + 4 = 0x58.
  const int i = n - 1;
  if (mods & kCtrl) return ExtendedKey(static_cast<uint8_t>(0x5E + i));
  if (mods & kAlt) return ExtendedKey(static_cast<uint8_t>(0x68 + i));
  if (mods & kShift) return ExtendedKey(static_cast<uint8_t>(0x54 + i));
  return ExtendedKey(static_cast<uint8_t>(scan::kF1 + i));
}

// A control byte or a printable ASCII character as the PC keyboard gives it.
std::optional<pc::Keystroke> AsciiKey(unsigned char c) {
  switch (c) {
    case 0x08:
    case 0x7F:
      return pc::Keystroke{8, scan::kBackspace};
    case 0x09:
      return pc::Keystroke{9, scan::kTab};
    case 0x0D:
      return pc::Keystroke{13, scan::kEnter};
    case 0x1B:
      return pc::Keystroke{27, scan::kEsc};
    case 0x1C:
      return pc::Keystroke{0x1C, 0x2B};  // Ctrl+Backslash
    case 0x1D:
      return pc::Keystroke{0x1D, 0x1B};  // Ctrl+]
    case 0x1E:
      return pc::Keystroke{0x1E, 0x07};  // Ctrl+^
    case 0x1F:
      return pc::Keystroke{0x1F, 0x0C};  // Ctrl+_
    default:
      break;
  }
  // Byte 0x03 gives 'A' + 3 - 1 = 'C', so Ctrl+C.
  if (c >= 0x01 && c <= 0x1A) return CtrlKey(static_cast<char>('A' + c - 1));
  if (c >= 0x20 && c < 0x7F) return KeyFromChar(static_cast<char>(c));
  return std::nullopt;  // NUL (Ctrl+Space) has no BIOS keystroke worth giving
}

// Alt+letter and Alt+digit: character 0 and the key's scan code.
std::optional<pc::Keystroke> AltKey(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // Only the scan code of the plain key is kept; upper and lower case are both accepted.
    return ExtendedKey(KeyFromChar(static_cast<char>(c)).scan);
  }
  // The codes follow the keyboard's top row, where 0 stands after 9: Alt+1 is 0x78, Alt+9 is 0x80
  // and Alt+0 is 0x81. In ASCII '0' comes before '1', so it needs its own line.
  if (c >= '1' && c <= '9') return ExtendedKey(static_cast<uint8_t>(0x78 + c - '1'));
  if (c == '0') return ExtendedKey(0x81);
  return std::nullopt;
}

// Searches only the upper half of the table, as ASCII bytes never come this way. A character found
// only below 128 gives nothing.
std::optional<uint8_t> Cp437FromUnicode(char32_t u) {
  for (int code = 128; code < 256; ++code) {
    if (kCp437[static_cast<size_t>(code)] == u) return static_cast<uint8_t>(code);
  }
  return std::nullopt;
}

// What a parser found at the start of the buffer. A complete result without an event means that
// the bytes are understood or given up, and are to be dropped.
struct Parsed {
  bool complete = false;  // false: more bytes are needed
  size_t length = 0;      // bytes taken when complete
  std::optional<InputEvent> event;
};

Parsed Incomplete() {
  return {};
}
Parsed Done(size_t length) {
  Parsed parsed;
  parsed.complete = true;
  parsed.length = length;
  return parsed;
}
// The event is put in place rather than moved from the argument: GCC 12 with the sanitizers
// takes that move for a read of a vector not yet set (-Wmaybe-uninitialized).
Parsed Done(size_t length, std::optional<InputEvent> event) {
  Parsed parsed = Done(length);
  if (event) parsed.event.emplace(std::move(*event));
  return parsed;
}

// Splits the parameters at ';' and keeps an empty one as -1, so "4;;12" gives 4, -1, 12 and an
// empty text gives a single -1. Digits after a ':' are skipped up to the next ';'.
std::vector<int> Params(std::string_view text) {
  std::vector<int> out;
  int value = 0;
  bool seen = false, sub = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // The limit stops the number from overflowing: the largest value that can come out is
      // 999999, and further digits are ignored.
      if (!sub && value < 100000) value = value * 10 + (c - '0');
      seen = true;
    } else if (c == ';') {
      out.push_back(seen ? value : -1);
      value = 0;
      seen = false;
      sub = false;
    } else if (c == ':') {
      sub = true;  // sub-parameters (kitty) carry nothing we use
    }
  }
  out.push_back(seen ? value : -1);
  return out;
}

// Gives `absent` for a parameter that is missing or empty; a written 0 stays 0.
int Param(const std::vector<int>& p, size_t i, int absent) {
  return i < p.size() && p[i] >= 0 ? p[i] : absent;
}

// Shared by CSI and SS3 sequences, which end in the same letters for the same keys.
std::optional<pc::Keystroke> LetterKey(char final, int mods) {
  switch (final) {
    case 'A':
      return NavKey(Nav::Up, mods);
    case 'B':
      return NavKey(Nav::Down, mods);
    case 'C':
      return NavKey(Nav::Right, mods);
    case 'D':
      return NavKey(Nav::Left, mods);
    case 'H':
      return NavKey(Nav::Home, mods);
    case 'F':
      return NavKey(Nav::End, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // 'P' to 'S' are F1 to F4.
      return FunctionKey(final - 'P' + 1, mods);
    case 'Z':
      return ExtendedKey(scan::kTab);  // Shift+Tab
    default:
      return std::nullopt;
  }
}

std::optional<pc::Keystroke> TildeKey(int n, int mods) {
  switch (n) {
    case 1:
    case 7:
      return NavKey(Nav::Home, mods);
    case 4:
    case 8:
      return NavKey(Nav::End, mods);
    case 2:
      return NavKey(Nav::Ins, mods);
    case 3:
      return NavKey(Nav::Del, mods);
    case 5:
      return NavKey(Nav::PgUp, mods);
    case 6:
      return NavKey(Nav::PgDn, mods);
    default:
      break;
  }
  // The numbers have holes at 16 and 22, so each run has its own offset: 15 is F5, 17 is F6, 21 is
  // F10 and 23 is F11.
  if (n >= 11 && n <= 15) return FunctionKey(n - 10, mods);
  if (n >= 17 && n <= 21) return FunctionKey(n - 11, mods);
  if (n == 23 || n == 24) return FunctionKey(n - 12, mods);
  return std::nullopt;
}

// CSI code ; modifiers u: keys reported by their character.
std::optional<pc::Keystroke> CodepointKey(int code, int mods) {
  if (code == 9 && (mods & kShift)) return ExtendedKey(scan::kTab);
  // A missing code arrives as -1 and ends here, as do codes beyond ASCII.
  if (code < 0 || code > 0x7F) return std::nullopt;
  const auto c = static_cast<unsigned char>(code);
  if ((mods & kCtrl) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    return CtrlKey(static_cast<char>(c));
  }
  // Alt with a character that is neither letter nor digit falls through to the plain key.
  if (mods & kAlt) {
    if (auto k = AltKey(c)) return k;
  }
  return AsciiKey(c);
}

// The wheel turned up (64) or down (65); sideways (66, 67) means nothing here.
Parsed Wheel(size_t length, int code) {
  if ((code & 3) > 1) return Done(length);
  return Done(length, ViewKey{(code & 1) != 0 ? 1 : -1, true});
}

// Takes the 1-based position of the report and gives 0-based cells, never below 0. The two low
// bits are the button, with 3 for none, and bit 32 marks movement. Code 34 is 32 + 2: a Move with
// button 1, the driver's right.
MouseEvent MouseFromButtons(int code, bool release, int x, int y) {
  MouseEvent m;
  m.column = x - 1 < 0 ? 0 : x - 1;
  m.row = y - 1 < 0 ? 0 : y - 1;
  const int low = code & 3;
  // Terminal order is left, middle, right; the driver's is left, right, middle.
  constexpr std::array<int, 3> kDriverButton = {0, 2, 1};
  // Movement is tested first, since a move without a button also has 3 in its low bits and would
  // otherwise pass for a release.
  if (code & 32) {
    m.kind = MouseEvent::Kind::Move;
  } else if (release || low == 3) {
    m.kind = MouseEvent::Kind::Release;
    m.button = low == 3 ? -1 : kDriverButton[static_cast<size_t>(low)];
    return m;
  } else {
    m.kind = MouseEvent::Kind::Press;
  }
  m.button = low == 3 ? -1 : kDriverButton[static_cast<size_t>(low)];
  return m;
}

// After ESC [.
Parsed ParseCsi(std::string_view s) {
  const size_t start = 2;
  if (s.size() <= start) return Incomplete();
  // X10 mouse: ESC [ M and three bytes, each value + 32.
  if (s[start] == 'M') {
    if (s.size() < start + 4) return Incomplete();
    const int b = static_cast<unsigned char>(s[start + 1]) - 32;
    const int x = static_cast<unsigned char>(s[start + 2]) - 32;
    const int y = static_cast<unsigned char>(s[start + 3]) - 32;
    if (b & 64) return Wheel(start + 4, b);
    return Done(start + 4, MouseFromButtons(b, false, x, y));
  }
  // Linux console function keys: ESC [ [ A .. E.
  if (s[start] == '[') {
    if (s.size() <= start + 1) return Incomplete();
    const char c = s[start + 1];
    if (c >= 'A' && c <= 'E') return Done(start + 2, FunctionKey(c - 'A' + 1, 0));
    return Done(start + 2);
  }
  size_t i = start;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    // rxvt ends Shift variants with '$'; in a terminal's own reports it is an intermediate.
    if (c == '$' && i > start && s[start] >= '0' && s[start] <= '9') break;
    if (c < 0x20 || c > 0x7E) return Done(i);  // broken sequence: drop what we have
    ++i;
  }
  if (i >= s.size()) return Incomplete();
  const char final = s[i];
  const size_t length = i + 1;
  std::string_view body = s.substr(start, i - start);
  const bool privateMarker =
      !body.empty() && (body[0] == '<' || body[0] == '?' || body[0] == '>' || body[0] == '=');
  if (!body.empty() && body[0] == '<') {
    if (final != 'M' && final != 'm') return Done(length);
    const auto p = Params(body.substr(1));
    const int b = Param(p, 0, 0);
    if (b & 64) return Wheel(length, b);
    return Done(length, MouseFromButtons(b, final == 'm', Param(p, 1, 1), Param(p, 2, 1)));
  }
  if (body.starts_with("?") && final == 'c') {
    return Done(length,
                TerminalReply{TerminalReply::Kind::DeviceAttributes, Params(body.substr(1))});
  }
  if (privateMarker) return Done(length);  // reports we never asked to decode
  const auto p = Params(body);
  if (final == 't' && Param(p, 0, 0) == 6) {
    return Done(length,
                TerminalReply{TerminalReply::Kind::CellSize, {Param(p, 1, 0), Param(p, 2, 0)}});
  }
  const int mods = Param(p, 1, 1) - 1;
  // Shift with the page keys moves the view; the PC would take them for the plain keys.
  const int page = Param(p, 0, 0);
  if ((page == 5 || page == 6) && ((final == '~' && mods == kShift) || final == '$')) {
    return Done(length, ViewKey{page == 5 ? -1 : 1});
  }
  std::optional<pc::Keystroke> key;
  switch (final) {
    case '~':
      key = TildeKey(Param(p, 0, 0), mods);
      break;
    case '^':  // rxvt: Ctrl
      key = TildeKey(Param(p, 0, 0), kCtrl);
      break;
    case '@':  // rxvt: Ctrl+Shift
      key = TildeKey(Param(p, 0, 0), kCtrl | kShift);
      break;
    case '$':  // rxvt: Shift
      key = TildeKey(Param(p, 0, 0), kShift);
      break;
    case 'u':
      key = CodepointKey(Param(p, 0, -1), mods);
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+arrows
      key = LetterKey(static_cast<char>(final - 'a' + 'A'), kShift);
      break;
    default:
      key = LetterKey(final, mods);
      break;
  }
  if (key) return Done(length, *key);
  return Done(length);
}

// After ESC O.
Parsed ParseSs3(std::string_view s) {
  size_t i = 2;
  // Some terminals put a modifier digit here: ESC O 5 A.
  int mods = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // The same coding as in CSI: '5' gives 4, which is Ctrl.
    mods = s[i] - '0' - 1;
    ++i;
  }
  // Esc followed by a lone 'O' also waits here; a flush then gives Esc and after it the letter O.
  if (i >= s.size()) return Incomplete();
  const char c = s[i];
  const size_t length = i + 1;
  if (c >= 'a' && c <= 'd') {  // rxvt Ctrl+arrows
    return Done(length, LetterKey(static_cast<char>(c - 'a' + 'A'), kCtrl));
  }
  if (c == 'M') return Done(length, pc::Keystroke{13, scan::kEnter});  // keypad Enter
  if (auto key = LetterKey(c, mods < 0 ? 0 : mods)) return Done(length, *key);
  return Done(length);
}

// The kitty graphics answer: G, keys, ';' and the message, "OK" when all went well.
std::optional<InputEvent> KittyReply(std::string_view body) {
  if (!body.starts_with("G")) return std::nullopt;
  const size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos || body.substr(semicolon + 1) != "OK") {
    return std::nullopt;
  }
  return TerminalReply{TerminalReply::Kind::KittyGraphics, {}};
}

// ESC P, ESC ], ESC _, ESC ^, ESC X: strings ended by BEL or ESC \ (terminal replies).
Parsed ParseString(std::string_view s) {
  for (size_t i = 2; i < s.size(); ++i) {
    const bool bell = s[i] == '\x07';
    if (bell || s[i] == kEsc) {
      // The Esc may be the first half of the ending, so its next byte must be seen before
      // deciding.
      if (!bell && i + 1 >= s.size()) return Incomplete();
      // An Esc followed by something else is taken as part of the string.
      if (!bell && s[i + 1] != '\\') continue;
      const size_t length = bell ? i + 1 : i + 2;
      if (s[1] == '_') return Done(length, KittyReply(s.substr(2, i - 2)));
      return Done(length);
    }
  }
  return Incomplete();
}

// Decodes one character of two to four bytes: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The lead
// byte tells the length.
Parsed ParseUtf8(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t n = 0;
  char32_t u = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
    u = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    u = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    u = lead & 0x07;
  } else {
    return Done(1);  // a stray continuation byte
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return Incomplete();
    const auto c = static_cast<unsigned char>(s[i]);
    // The character is cut short. The bytes before this one are dropped, and this one is decoded
    // afresh.
    if ((c & 0xC0) != 0x80) return Done(i);
    u = (u << 6) | (c & 0x3F);
  }
  if (auto code = Cp437FromUnicode(u)) return Done(n, pc::Keystroke{*code, 0});
  // A character the code page lacks is used up whole, without an event.
  return Done(n);
}

// Needs at least one byte, which the loop in Next makes sure of.
Parsed Parse(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c >= 0x80) return ParseUtf8(s);
  if (c != 0x1B)
    return Done(1, AsciiKey(c) ? std::optional<InputEvent>(*AsciiKey(c)) : std::nullopt);
  if (s.size() < 2) return Incomplete();
  switch (s[1]) {
    case '[':
      return ParseCsi(s);
    case 'O':
      return ParseSs3(s);
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X':
      return ParseString(s);
    case kEsc:
      // Takes only the first Esc, as the second may start a sequence.
      return Done(1, pc::Keystroke{27, scan::kEsc});
    default:
      break;
  }
  // Terminals send Alt+key as Esc and the key. The letters O, P and X in upper case never get
  // here, as the cases above take them as introducers.
  if (auto alt = AltKey(static_cast<unsigned char>(s[1]))) return Done(2, *alt);
  // Anything else after Esc is Esc followed by that key.
  return Done(1, pc::Keystroke{27, scan::kEsc});
}

}  // namespace

// Sequences without an event are skipped inside the loop, so an empty result means that no
// complete event is left, not that one was ignored.
std::optional<InputEvent> InputDecoder::Next(bool flush) {
  while (!buffer_.empty()) {
    Parsed p = Parse(buffer_);
    if (!p.complete) {
      if (!flush) return std::nullopt;
      if (static_cast<unsigned char>(buffer_[0]) == 0x1B) {
        buffer_.erase(0, 1);
        return pc::Keystroke{27, scan::kEsc};
      }
      // Only the first byte goes; the continuation bytes left behind are then dropped one at a
      // time by ParseUtf8.
      buffer_.erase(0, 1);  // an unfinished UTF-8 character
      continue;
    }
    buffer_.erase(0, p.length);
    if (p.event) return p.event;
  }
  return std::nullopt;
}

}  // namespace host::terminal
