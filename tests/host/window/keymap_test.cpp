// The window's key tables: SDL keys and typed text to BIOS keystrokes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "host/window/keymap.h"

namespace {

using host::window::KeystrokeFromKey;
using host::window::KeystrokesFromText;
using host::window::WindowCommand;

std::string Show(std::optional<pc::Keystroke> k) {
  if (!k) return "none";
  return "{" + std::to_string(k->ch) + ", " + std::to_string(k->scan) + "}";
}

struct KeyCase {
  const char* what;
  SDL_Keycode key;
  uint16_t modifiers;
  std::optional<pc::Keystroke> expected;
};

constexpr uint16_t kNum = KMOD_NUM, kCtrl = KMOD_LCTRL, kShift = KMOD_LSHIFT, kAlt = KMOD_LALT;

TEST(KeyMap, KeysTheProgramUsesGiveTheirBiosKeystrokes) {
  const std::vector<KeyCase> cases = {
      {"Enter", SDLK_RETURN, 0, pc::Keystroke{13, 0x1C}},
      {"keypad Enter", SDLK_KP_ENTER, kNum, pc::Keystroke{13, 0x1C}},
      {"Esc", SDLK_ESCAPE, 0, pc::Keystroke{27, 0x01}},
      {"Backspace", SDLK_BACKSPACE, 0, pc::Keystroke{8, 0x0E}},
      {"Tab", SDLK_TAB, 0, pc::Keystroke{9, 0x0F}},
      {"Shift+Tab", SDLK_TAB, kShift, pc::Keystroke{0, 0x0F}},
      {"Shift+Tab, right Shift", SDLK_TAB, KMOD_RSHIFT, pc::Keystroke{0, 0x0F}},
      {"Up", SDLK_UP, 0, pc::Keystroke{0, 72}},
      {"Down", SDLK_DOWN, 0, pc::Keystroke{0, 80}},
      {"Left", SDLK_LEFT, 0, pc::Keystroke{0, 75}},
      {"Right", SDLK_RIGHT, 0, pc::Keystroke{0, 77}},
      {"Home", SDLK_HOME, 0, pc::Keystroke{0, 71}},
      {"End", SDLK_END, 0, pc::Keystroke{0, 79}},
      {"PgUp", SDLK_PAGEUP, 0, pc::Keystroke{0, 73}},
      {"PgDn", SDLK_PAGEDOWN, 0, pc::Keystroke{0, 81}},
      {"Insert", SDLK_INSERT, 0, pc::Keystroke{0, 82}},
      {"Delete", SDLK_DELETE, 0, pc::Keystroke{0, 83}},
      {"Ctrl+PgUp", SDLK_PAGEUP, kCtrl, pc::Keystroke{0, 132}},
      {"Ctrl+PgUp, right Ctrl", SDLK_PAGEUP, KMOD_RCTRL, pc::Keystroke{0, 132}},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, kCtrl, pc::Keystroke{0, 118}},
      {"Ctrl+Home", SDLK_HOME, kCtrl, pc::Keystroke{0, 119}},
      {"Ctrl+End", SDLK_END, kCtrl, pc::Keystroke{0, 117}},
      {"Ctrl+Left", SDLK_LEFT, kCtrl, pc::Keystroke{0, 115}},
      {"Ctrl+Right", SDLK_RIGHT, kCtrl, pc::Keystroke{0, 116}},
      {"Shift+Up is Up", SDLK_UP, kShift, pc::Keystroke{0, 72}},
      {"Num Lock does not change the arrow block", SDLK_DOWN, kNum, pc::Keystroke{0, 80}},
      {"F1", SDLK_F1, 0, pc::Keystroke{0, 59}},
      {"F5", SDLK_F5, 0, pc::Keystroke{0, 63}},
      {"F10", SDLK_F10, 0, pc::Keystroke{0, 68}},
      {"Shift+F1", SDLK_F1, kShift, pc::Keystroke{0, 0x54}},
      {"Ctrl+F10", SDLK_F10, kCtrl, pc::Keystroke{0, 0x67}},
      {"Alt+F2", SDLK_F2, kAlt, pc::Keystroke{0, 0x69}},
      {"Ctrl+A", SDLK_a, kCtrl, pc::Keystroke{1, 0x1E}},
      {"Ctrl+Z", SDLK_z, kCtrl, pc::Keystroke{26, 0x2C}},
      {"Ctrl+Shift+C", SDLK_c, kCtrl | kShift, pc::Keystroke{3, 0x2E}},
      {"Alt+X", SDLK_x, kAlt, pc::Keystroke{0, 0x2D}},
      {"Alt+1", SDLK_1, kAlt, pc::Keystroke{0, 0x78}},
      {"Alt+0", SDLK_0, kAlt, pc::Keystroke{0, 0x81}},
      {"Ctrl+Enter", SDLK_RETURN, kCtrl, pc::Keystroke{10, 0x1C}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, kCtrl, pc::Keystroke{127, 0x0E}},
      {"Ctrl+Space", SDLK_SPACE, kCtrl, pc::Keystroke{32, 0x39}},
      // The keypad without Num Lock is a second set of editing keys.
      {"keypad 8", SDLK_KP_8, 0, pc::Keystroke{0, 72}},
      {"keypad 2", SDLK_KP_2, 0, pc::Keystroke{0, 80}},
      {"keypad 4", SDLK_KP_4, 0, pc::Keystroke{0, 75}},
      {"keypad 6", SDLK_KP_6, 0, pc::Keystroke{0, 77}},
      {"keypad 7", SDLK_KP_7, 0, pc::Keystroke{0, 71}},
      {"keypad 1", SDLK_KP_1, 0, pc::Keystroke{0, 79}},
      {"keypad 9", SDLK_KP_9, 0, pc::Keystroke{0, 73}},
      {"keypad 3", SDLK_KP_3, 0, pc::Keystroke{0, 81}},
      {"keypad 0", SDLK_KP_0, 0, pc::Keystroke{0, 82}},
      {"keypad .", SDLK_KP_PERIOD, 0, pc::Keystroke{0, 83}},
      {"keypad 5", SDLK_KP_5, 0, std::nullopt},
      {"Ctrl+keypad 9", SDLK_KP_9, kCtrl, pc::Keystroke{0, 132}},
      // Characters come from the text events, so that the user's layout decides them.
      {"keypad 8 with Num Lock", SDLK_KP_8, kNum, std::nullopt},
      {"a", SDLK_a, 0, std::nullopt},
      {"Shift+a", SDLK_a, kShift, std::nullopt},
      {"space", SDLK_SPACE, 0, std::nullopt},
      {"digit", SDLK_5, 0, std::nullopt},
      {"keypad plus", SDLK_KP_PLUS, 0, std::nullopt},
      // AltGr types characters (it arrives as right Alt, or Ctrl with right Alt).
      {"AltGr+q", SDLK_q, KMOD_RALT, std::nullopt},
      {"Ctrl+AltGr+q", SDLK_q, kCtrl | KMOD_RALT, std::nullopt},
      {"AltGr as mode key", SDLK_e, KMOD_MODE, std::nullopt},
      {"Shift alone", SDLK_LSHIFT, kShift, std::nullopt},
      {"F12 is the window's own", SDLK_F12, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(KeystrokeFromKey(c.key, c.modifiers)), Show(c.expected)) << c.what;
  }
}

TEST(KeyMap, AgreesWithTheSharedKeyNames) {
  // The window and the scripted runs must give the program the same keystroke for a key.
  const std::vector<std::pair<const char*, std::pair<SDL_Keycode, uint16_t>>> named = {
      {"Enter", {SDLK_RETURN, 0}},
      {"Esc", {SDLK_ESCAPE, 0}},
      {"Tab", {SDLK_TAB, 0}},
      {"ShiftTab", {SDLK_TAB, kShift}},
      {"Backspace", {SDLK_BACKSPACE, 0}},
      {"Up", {SDLK_UP, 0}},
      {"PgDn", {SDLK_PAGEDOWN, 0}},
      {"CtrlPgUp", {SDLK_PAGEUP, kCtrl}},
      {"CtrlPgDn", {SDLK_PAGEDOWN, kCtrl}},
      {"CtrlHome", {SDLK_HOME, kCtrl}},
      {"CtrlEnd", {SDLK_END, kCtrl}},
      {"CtrlLeft", {SDLK_LEFT, kCtrl}},
      {"Ins", {SDLK_INSERT, 0}},
      {"Del", {SDLK_DELETE, 0}},
      {"F1", {SDLK_F1, 0}},
      {"F10", {SDLK_F10, 0}},
      {"Ctrl+A", {SDLK_a, kCtrl}},
      {"Ctrl+Q", {SDLK_q, kCtrl}},
  };
  for (const auto& [name, key] : named) {
    EXPECT_EQ(Show(KeystrokeFromKey(key.first, key.second)), Show(host::KeyFromName(name))) << name;
  }
}

TEST(KeyMap, WindowCommandsAreF12AndAltEnter) {
  using host::window::CommandFromKey;
  EXPECT_EQ(CommandFromKey(SDLK_F12, 0), WindowCommand::Screenshot);
  EXPECT_EQ(CommandFromKey(SDLK_F1, 0), WindowCommand::KeyHelp);
  EXPECT_EQ(CommandFromKey(SDLK_F1, KMOD_NUM), WindowCommand::KeyHelp);
  EXPECT_EQ(CommandFromKey(SDLK_F1, kShift), WindowCommand::None) << "Shift+F1 is the program's";
  EXPECT_EQ(CommandFromKey(SDLK_F12, kShift), WindowCommand::Screenshot);
  EXPECT_EQ(CommandFromKey(SDLK_RETURN, kAlt), WindowCommand::ToggleFullScreen);
  EXPECT_EQ(CommandFromKey(SDLK_RETURN, KMOD_RALT), WindowCommand::ToggleFullScreen);
  EXPECT_EQ(CommandFromKey(SDLK_KP_ENTER, kAlt), WindowCommand::ToggleFullScreen);
  EXPECT_EQ(CommandFromKey(SDLK_RETURN, 0), WindowCommand::None);
  EXPECT_EQ(CommandFromKey(SDLK_F11, 0), WindowCommand::None);
  EXPECT_EQ(CommandFromKey(SDLK_x, kAlt), WindowCommand::None);
}

TEST(KeyMap, TypedTextBecomesCodePage437Keystrokes) {
  struct TextCase {
    const char* text;
    std::vector<pc::Keystroke> expected;
  };
  const std::vector<TextCase> cases = {
      {"a", {{'a', 0x1E}}},
      {"A", {{'A', 0x1E}}},
      {" ", {{' ', 0x39}}},
      {"\\", {{'\\', 0x2B}}},
      {"7~", {{'7', 0x08}, {'~', 0x29}}},
      {"\xC3\xA9", {{0x82, 0}}},               // é
      {"\xC3\x9C", {{0x9A, 0}}},               // Ü
      {"\xC2\xA3", {{0x9C, 0}}},               // £
      {"\xE2\x96\x88", {{0xDB, 0}}},           // full block, a three-byte character
      {"\xE2\x8C\x82", {{0x7F, 0}}},           // the house glyph of code 127
      {"\xE2\x82\xAC", {}},                    // € is not in the character set
      {"\xF0\x9F\x98\x80", {}},                // nor are characters beyond the first plane
      {"\xE2\x98\xBA", {}},                    // the smiley of code 1 is a picture, not a key
      {"x\xFFy", {{'x', 0x2D}, {'y', 0x15}}},  // a stray byte is skipped
      {"\xC3", {}},                            // a character cut short
      {"\xC3(", {{'(', 0x0A}}},                // a lead byte without its follower
  };
  for (const auto& c : cases) {
    const auto got = KeystrokesFromText(c.text);
    std::string shown, expected;
    for (const auto& k : got) shown += Show(k);
    for (const auto& k : c.expected) expected += Show(k);
    EXPECT_EQ(shown, expected) << "text \"" << c.text << "\"";
  }
}

}  // namespace
