// Key tables of the window: SDL key codes to BIOS keystrokes.
#include "host/window/keymap.h"

#include <array>

#include "host/core/cp437.h"
#include "host/core/keys.h"

namespace host::window {
namespace {

// One key in its four shift states (0 = no keystroke in that state). A value is
// character | scan << 8.
struct KeyRow {
  SDL_Keycode key;
  uint16_t plain, shifted, ctrl, alt;
};

constexpr uint16_t Ext(uint8_t scanCode) {
  return static_cast<uint16_t>(scanCode << 8);
}
constexpr uint16_t Chr(uint8_t ch, uint8_t scanCode) {
  return static_cast<uint16_t>(ch | scanCode << 8);
}

// The editing block, and the keypad when Num Lock is off.
constexpr std::array<KeyRow, 22> kNavigation = {{
    {SDLK_HOME, Ext(0x47), Ext(0x47), Ext(0x77), Ext(0x97)},
    {SDLK_UP, Ext(0x48), Ext(0x48), Ext(0x8D), Ext(0x98)},
    {SDLK_PAGEUP, Ext(0x49), Ext(0x49), Ext(0x84), Ext(0x99)},
    {SDLK_LEFT, Ext(0x4B), Ext(0x4B), Ext(0x73), Ext(0x9B)},
    {SDLK_RIGHT, Ext(0x4D), Ext(0x4D), Ext(0x74), Ext(0x9D)},
    {SDLK_END, Ext(0x4F), Ext(0x4F), Ext(0x75), Ext(0x9F)},
    {SDLK_DOWN, Ext(0x50), Ext(0x50), Ext(0x91), Ext(0xA0)},
    {SDLK_PAGEDOWN, Ext(0x51), Ext(0x51), Ext(0x76), Ext(0xA1)},
    {SDLK_INSERT, Ext(0x52), Ext(0x52), Ext(0x92), Ext(0xA2)},
    {SDLK_DELETE, Ext(0x53), Ext(0x53), Ext(0x93), Ext(0xA3)},
    {SDLK_KP_7, Ext(0x47), Ext(0x47), Ext(0x77), 0},
    {SDLK_KP_8, Ext(0x48), Ext(0x48), Ext(0x8D), 0},
    {SDLK_KP_9, Ext(0x49), Ext(0x49), Ext(0x84), 0},
    {SDLK_KP_4, Ext(0x4B), Ext(0x4B), Ext(0x73), 0},
    {SDLK_KP_5, 0, 0, Ext(0x8F), 0},
    {SDLK_KP_6, Ext(0x4D), Ext(0x4D), Ext(0x74), 0},
    {SDLK_KP_1, Ext(0x4F), Ext(0x4F), Ext(0x75), 0},
    {SDLK_KP_2, Ext(0x50), Ext(0x50), Ext(0x91), 0},
    {SDLK_KP_3, Ext(0x51), Ext(0x51), Ext(0x76), 0},
    {SDLK_KP_0, Ext(0x52), Ext(0x52), Ext(0x92), 0},
    {SDLK_KP_PERIOD, Ext(0x53), Ext(0x53), Ext(0x93), 0},
    {SDLK_KP_ENTER, Chr(13, 0x1C), Chr(13, 0x1C), Chr(10, 0x1C), Ext(0xA6)},
}};

// Keys with a control character, and the ones that only have keystrokes with Ctrl or Alt.
constexpr std::array<KeyRow, 12> kControl = {{
    {SDLK_ESCAPE, Chr(27, 0x01), Chr(27, 0x01), Chr(27, 0x01), Ext(0x01)},
    {SDLK_BACKSPACE, Chr(8, 0x0E), Chr(8, 0x0E), Chr(127, 0x0E), Ext(0x0E)},
    {SDLK_TAB, Chr(9, 0x0F), Ext(0x0F), Ext(0x94), Ext(0xA5)},
    {SDLK_RETURN, Chr(13, 0x1C), Chr(13, 0x1C), Chr(10, 0x1C), Ext(0x1C)},
    {SDLK_SPACE, 0, 0, Chr(32, 0x39), Chr(32, 0x39)},
    {SDLK_LEFTBRACKET, 0, 0, Chr(27, 0x1A), Ext(0x1A)},
    {SDLK_BACKSLASH, 0, 0, Chr(28, 0x2B), Ext(0x2B)},
    {SDLK_RIGHTBRACKET, 0, 0, Chr(29, 0x1B), Ext(0x1B)},
    {SDLK_6, 0, 0, Chr(30, 0x07), Ext(0x7D)},
    {SDLK_MINUS, 0, 0, Chr(31, 0x0C), Ext(0x82)},
    {SDLK_EQUALS, 0, 0, 0, Ext(0x83)},
    {SDLK_F11, Ext(0x85), Ext(0x87), Ext(0x89), Ext(0x8B)},
}};

std::optional<pc::Keystroke> Pick(const KeyRow& row, bool shift, bool ctrl, bool alt) {
  const uint16_t v = alt ? row.alt : ctrl ? row.ctrl : shift ? row.shifted : row.plain;
  if (v == 0) return std::nullopt;
  return pc::Keystroke{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
}

bool IsKeypad(SDL_Keycode key) {
  return key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD;
}

// Alt+digit keystrokes: Alt+1 is 78h up to Alt+9 80h, Alt+0 81h.
std::optional<pc::Keystroke> AltDigit(SDL_Keycode key) {
  if (key < SDLK_0 || key > SDLK_9) return std::nullopt;
  const int digit = key - SDLK_0;
  return ExtendedKey(static_cast<uint8_t>(digit == 0 ? 0x81 : 0x77 + digit));
}

}  // namespace

WindowCommand CommandFromKey(SDL_Keycode key, uint16_t modifiers) {
  if (key == SDLK_F12) return WindowCommand::Screenshot;
  // F1 alone is the key help (the program reads no F1); Shift+F1 and the others stay keys.
  if (key == SDLK_F1 && (modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) == 0) {
    return WindowCommand::KeyHelp;
  }
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT)) {
    return WindowCommand::ToggleFullScreen;
  }
  return WindowCommand::None;
}

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

std::optional<pc::Keystroke> KeystrokeFromKey(SDL_Keycode key, uint16_t modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  // AltGr on many layouts arrives as right Alt (sometimes with left Ctrl): what it types comes
  // as text, so it is not taken for a Ctrl or Alt combination.
  const bool altGr = (modifiers & KMOD_RALT) || (modifiers & KMOD_MODE);
  const bool ctrl = (modifiers & KMOD_CTRL) && !altGr;
  const bool alt = (modifiers & KMOD_LALT) && !altGr;
  const bool numLock = modifiers & KMOD_NUM;

  if (key >= SDLK_F1 && key <= SDLK_F10) {
    const int n = key - SDLK_F1;
    const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return ExtendedKey(static_cast<uint8_t>(base + n));
  }
  for (const auto& row : kNavigation) {
    if (row.key != key) continue;
    // With Num Lock on the keypad types digits, which arrive as text.
    if (IsKeypad(key) && key != SDLK_KP_ENTER && numLock && !ctrl) return std::nullopt;
    return Pick(row, shift, ctrl, alt);
  }
  for (const auto& row : kControl) {
    if (row.key == key) return Pick(row, shift, ctrl, alt);
  }
  if (key >= SDLK_a && key <= SDLK_z) {
    const char letter = static_cast<char>('A' + (key - SDLK_a));
    if (alt) return ExtendedKey(KeyFromChar(letter).scan);
    if (ctrl) return CtrlKey(letter);
    return std::nullopt;
  }
  if (alt) return AltDigit(key);
  return std::nullopt;
}

std::vector<pc::Keystroke> KeystrokesFromText(std::string_view utf8) {
  std::vector<pc::Keystroke> keys;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    char32_t point = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
    bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
    for (int k = 1; k < length; ++k) {
      const auto next = i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
      if (next >> 6 != 2) {
        valid = false;
        break;
      }
      point = point << 6 | (next & 0x3F);
    }
    i += valid ? length : 1;
    if (!valid) continue;
    if (point >= 0x20 && point < 0x7F) {
      keys.push_back(KeyFromChar(static_cast<char>(point)));
      continue;
    }
    // The control glyphs (1..31) are pictures on the screen, not keys one can type.
    for (int code = 127; code < 256; ++code) {
      if (kCp437[code] == point) {
        keys.push_back({static_cast<uint8_t>(code), 0});
        break;
      }
    }
  }
  return keys;
}

}  // namespace host::window
