// The page's input tables: browser key names to BIOS keystrokes, page points to mouse units.
#include "host/web/inputmap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/core/cp437.h"
#include "host/core/keys.h"
#include "pc/mouse.h"

namespace host::web {
namespace {

// A keystroke as character | scan << 8; 0 means the key gives none in that state.
constexpr uint16_t Ext(uint8_t scanCode) {
  return static_cast<uint16_t>(scanCode << 8);
}
constexpr uint16_t Chr(uint8_t ch, uint8_t scanCode) {
  return static_cast<uint16_t>(ch | scanCode << 8);
}

struct NamedKey {
  std::string_view key;
  uint16_t plain, shifted, ctrl, alt;
};

// The keys browsers name rather than type. The keypad sends these names too while Num Lock
// is off, and its digits as characters while it is on, as the BIOS keypad does. The function
// keys are not here: the program uses none, and the browser's own (reload, find, its menu)
// stay with it; F1 and F2 are the page's.
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Home", Ext(0x47), Ext(0x47), Ext(0x77), Ext(0x97)},
    {"ArrowUp", Ext(0x48), Ext(0x48), Ext(0x8D), Ext(0x98)},
    {"PageUp", Ext(0x49), Ext(0x49), Ext(0x84), Ext(0x99)},
    {"ArrowLeft", Ext(0x4B), Ext(0x4B), Ext(0x73), Ext(0x9B)},
    {"ArrowRight", Ext(0x4D), Ext(0x4D), Ext(0x74), Ext(0x9D)},
    {"End", Ext(0x4F), Ext(0x4F), Ext(0x75), Ext(0x9F)},
    {"ArrowDown", Ext(0x50), Ext(0x50), Ext(0x91), Ext(0xA0)},
    {"PageDown", Ext(0x51), Ext(0x51), Ext(0x76), Ext(0xA1)},
    {"Insert", Ext(0x52), Ext(0x52), Ext(0x92), Ext(0xA2)},
    {"Delete", Ext(0x53), Ext(0x53), Ext(0x93), Ext(0xA3)},
    {"Clear", 0, 0, Ext(0x8F), 0},  // keypad 5 without Num Lock
    {"Escape", Chr(27, 0x01), Chr(27, 0x01), Chr(27, 0x01), Ext(0x01)},
    {"Backspace", Chr(8, 0x0E), Chr(8, 0x0E), Chr(127, 0x0E), Ext(0x0E)},
    {"Tab", Chr(9, 0x0F), Ext(0x0F), Ext(0x94), Ext(0xA5)},
    {"Enter", Chr(13, 0x1C), Chr(13, 0x1C), Chr(10, 0x1C), Ext(0x1C)},
}};

// Ctrl with the keys whose control characters have no letter.
struct ControlKey {
  std::string_view code;
  uint16_t ctrl, alt;
};
constexpr std::array<ControlKey, 6> kControlKeys = {{
    {"BracketLeft", Chr(27, 0x1A), Ext(0x1A)},
    {"Backslash", Chr(28, 0x2B), Ext(0x2B)},
    {"BracketRight", Chr(29, 0x1B), Ext(0x1B)},
    {"Digit6", Chr(30, 0x07), Ext(0x7D)},
    {"Minus", Chr(31, 0x0C), Ext(0x82)},
    {"Space", Chr(32, 0x39), Chr(32, 0x39)},
}};

KeyResult Stroke(uint16_t v) {
  if (v == 0) return {};
  return {KeyAction::Keystroke, {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}};
}

// The one Unicode character of `key`, or 0 when it is a name (or several characters).
char32_t SingleCharacter(std::string_view key) {
  if (key.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(key[i]); };
  const unsigned char lead = b(0);
  size_t length = lead < 0x80       ? 1
                  : lead >> 5 == 6  ? 2
                  : lead >> 4 == 14 ? 3
                  : lead >> 3 == 30 ? 4
                                    : 0;
  if (length == 0 || key.size() != length) return 0;
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (b(i) >> 6 != 2) return 0;
    c = c << 6 | (b(i) & 0x3F);
  }
  return c;
}

// The letter a Ctrl or Alt combination is meant for: the produced letter where the layout
// types one, else the key's place on a US keyboard.
char LetterOf(const BrowserKey& e) {
  if (e.key.size() == 1) {
    const char c = e.key[0];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
  }
  if (e.code.size() == 4 && e.code.substr(0, 3) == "Key") {
    const char c = e.code[3];
    if (c >= 'A' && c <= 'Z') return c;
  }
  return 0;
}

}  // namespace

uint8_t Cp437FromUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<uint8_t>(c);
  for (int code = 128; code < 256; ++code) {
    if (kCp437[code] == c) return static_cast<uint8_t>(code);
  }
  return 0;
}

KeyResult MapKey(const BrowserKey& e) {
  // Cmd on a Mac and the Windows key belong to the system and the browser.
  if (e.meta) return {};
  if (e.key == "F1" && !e.ctrl && !e.alt) return {KeyAction::Help, {}};
  if (e.key == kCtrlPgUpStandIn && !e.ctrl && !e.alt) {
    return {KeyAction::Keystroke, ExtendedKey(scan::kCtrlPgUp)};
  }
  if (e.key == "Enter" && e.alt && !e.ctrl) return {KeyAction::FullScreen, {}};
  for (const auto& k : kNamedKeys) {
    if (e.key == k.key)
      return Stroke(e.alt ? k.alt : e.ctrl ? k.ctrl : e.shift ? k.shifted : k.plain);
  }
  const char32_t c = SingleCharacter(e.key);
  // AltGr arrives as Ctrl and Alt together (on Windows) and types a character of its own.
  const bool altGr = e.ctrl && e.alt;
  if (e.ctrl && !altGr) {
    if (const char letter = LetterOf(e)) return {KeyAction::Keystroke, CtrlKey(letter)};
    for (const auto& k : kControlKeys) {
      if (e.code == k.code) return Stroke(k.ctrl);
    }
    return {};
  }
  // A Mac's Option key types characters of its own: those are text, not Alt combinations.
  if (e.alt && !altGr && c < 128) {
    if (const char letter = LetterOf(e)) {
      return {KeyAction::Keystroke, ExtendedKey(KeyFromChar(letter).scan)};
    }
    if (e.code.size() == 6 && e.code.substr(0, 5) == "Digit") {
      // Alt+1 is 78h up to Alt+9 80h, Alt+0 81h.
      const int digit = e.code[5] - '0';
      return {KeyAction::Keystroke,
              ExtendedKey(static_cast<uint8_t>(digit == 0 ? 0x81 : 0x77 + digit))};
    }
    for (const auto& k : kControlKeys) {
      if (e.code == k.code) return Stroke(k.alt);
    }
    return {};
  }
  if (c == 0) return {};
  if (c < 127) return {KeyAction::Keystroke, KeyFromChar(static_cast<char>(c))};
  if (const uint8_t code = Cp437FromUnicode(c)) return {KeyAction::Keystroke, {code, 0}};
  return {};
}

VirtualPoint ToVirtual(double x, double y, double width, double height) {
  const auto scale = [](double v, double size, int units) {
    if (!(size > 0)) return 0;
    const int u = static_cast<int>(std::floor(std::clamp(v / size, 0.0, 1.0) * units));
    return std::min(u, units - 1);
  };
  return {scale(x, width, pc::kMouseWidth), scale(y, height, pc::kMouseHeight)};
}

}  // namespace host::web
