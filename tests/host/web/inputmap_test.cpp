// Browser key events to BIOS keystrokes, and page points to the mouse driver's units.
#include "host/web/inputmap.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/cp437.h"

namespace {

using host::web::BrowserKey;
using host::web::KeyAction;
using host::web::MapKey;

struct KeyCase {
  const char* what;
  BrowserKey event;
  KeyAction action;
  int ch, scan;  // the keystroke, when the action is one
};

BrowserKey Key(std::string_view key, std::string_view code, bool ctrl = false, bool shift = false,
               bool alt = false, bool meta = false) {
  return {key, code, ctrl, shift, alt, meta};
}

TEST(WebKeys, BrowserKeysBecomeTheKeystrokesOfThePc) {
  const KeyCase cases[] = {
      {"letter", Key("a", "KeyA"), KeyAction::Keystroke, 'a', 0x1E},
      {"shifted letter", Key("A", "KeyA", false, true), KeyAction::Keystroke, 'A', 0x1E},
      {"digit", Key("7", "Digit7"), KeyAction::Keystroke, '7', 0x08},
      {"space", Key(" ", "Space"), KeyAction::Keystroke, ' ', 0x39},
      {"a layout's own letter, from its character", Key("z", "KeyY"), KeyAction::Keystroke, 'z',
       0x2C},
      {"accented letter in code page 437", Key("é", "Digit2"), KeyAction::Keystroke, 0x82, 0},
      {"character outside code page 437", Key("€", "KeyE", true, false, true), KeyAction::None, 0,
       0},
      {"Enter", Key("Enter", "Enter"), KeyAction::Keystroke, 13, 0x1C},
      {"keypad Enter", Key("Enter", "NumpadEnter"), KeyAction::Keystroke, 13, 0x1C},
      {"Esc", Key("Escape", "Escape"), KeyAction::Keystroke, 27, 0x01},
      {"Tab", Key("Tab", "Tab"), KeyAction::Keystroke, 9, 0x0F},
      {"Shift+Tab", Key("Tab", "Tab", false, true), KeyAction::Keystroke, 0, 0x0F},
      {"Backspace", Key("Backspace", "Backspace"), KeyAction::Keystroke, 8, 0x0E},
      {"Up", Key("ArrowUp", "ArrowUp"), KeyAction::Keystroke, 0, 0x48},
      {"keypad 8 without Num Lock", Key("ArrowUp", "Numpad8"), KeyAction::Keystroke, 0, 0x48},
      {"keypad 8 with Num Lock", Key("8", "Numpad8"), KeyAction::Keystroke, '8', 0x09},
      {"Ctrl+PgUp", Key("PageUp", "PageUp", true), KeyAction::Keystroke, 0, 0x84},
      {"F2 stands in for Ctrl+PgUp", Key("F2", "F2"), KeyAction::Keystroke, 0, 0x84},
      {"Ctrl+End", Key("End", "End", true), KeyAction::Keystroke, 0, 0x75},
      {"Delete", Key("Delete", "Delete"), KeyAction::Keystroke, 0, 0x53},
      {"Insert", Key("Insert", "Insert"), KeyAction::Keystroke, 0, 0x52},
      {"Ctrl+A", Key("a", "KeyA", true), KeyAction::Keystroke, 1, 0x1E},
      {"Ctrl+Y on a German layout", Key("y", "KeyZ", true), KeyAction::Keystroke, 25, 0x15},
      {"Ctrl+C", Key("c", "KeyC", true), KeyAction::Keystroke, 3, 0x2E},
      {"Ctrl+[", Key("[", "BracketLeft", true), KeyAction::Keystroke, 27, 0x1A},
      {"Alt+X", Key("x", "KeyX", false, false, true), KeyAction::Keystroke, 0, 0x2D},
      {"Alt+1", Key("1", "Digit1", false, false, true), KeyAction::Keystroke, 0, 0x78},
      {"Alt+0", Key("0", "Digit0", false, false, true), KeyAction::Keystroke, 0, 0x81},
      {"Option on a Mac types a character", Key("å", "KeyA", false, false, true),
       KeyAction::Keystroke, 0x86, 0},
      {"AltGr types a character", Key("@", "KeyQ", true, false, true), KeyAction::Keystroke, '@',
       0x03},
      {"F1 opens the key help", Key("F1", "F1"), KeyAction::Help, 0, 0},
      {"Alt+Enter toggles full screen", Key("Enter", "Enter", false, false, true),
       KeyAction::FullScreen, 0, 0},
      {"F5 stays the browser's", Key("F5", "F5"), KeyAction::None, 0, 0},
      {"F11 stays the browser's", Key("F11", "F11"), KeyAction::None, 0, 0},
      {"F12 stays the browser's", Key("F12", "F12"), KeyAction::None, 0, 0},
      {"Cmd+C stays the system's", Key("c", "KeyC", false, false, false, true), KeyAction::None, 0,
       0},
      {"a modifier alone", Key("Shift", "ShiftLeft", false, true), KeyAction::None, 0, 0},
      {"a dead key", Key("Dead", "BracketLeft"), KeyAction::None, 0, 0},
      {"an unknown name", Key("AudioVolumeUp", "AudioVolumeUp"), KeyAction::None, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = MapKey(c.event);
    EXPECT_EQ(result.action, c.action);
    if (c.action == KeyAction::Keystroke) {
      EXPECT_EQ(result.stroke.ch, c.ch);
      EXPECT_EQ(result.stroke.scan, c.scan);
    }
  }
}

TEST(WebKeys, EveryCodePage437CharacterIsFoundFromItsUnicode) {
  for (int code = 128; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t c = host::kCp437[code];
    if (code == 255) continue;  // no-break space
    EXPECT_EQ(host::web::Cp437FromUnicode(c), code);
  }
  EXPECT_EQ(host::web::Cp437FromUnicode(U'\u263A'), 0) << "the control glyphs are not typed";
}

TEST(WebMouse, PagePointsBecomeDriverUnitsClampedToTheScreen) {
  struct Case {
    double x, y, width, height;
    host::web::VirtualPoint at;
  } cases[] = {
      {0, 0, 1024, 768, {0, 0}},
      {512, 384, 1024, 768, {320, 100}},
      {1023.9, 767.9, 1024, 768, {639, 199}},
      {1024, 768, 1024, 768, {639, 199}},  // the far edge is the last unit
      {-5, -5, 1024, 768, {0, 0}},         // outside, while a button is held
      {2000, 3000, 1024, 768, {639, 199}},
      {100, 100, 0, 0, {0, 0}},  // not laid out yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " in " << c.width << "x" << c.height);
    EXPECT_EQ(host::web::ToVirtual(c.x, c.y, c.width, c.height), c.at);
  }
}

}  // namespace
