// From the browser's key and mouse events to the keystrokes the BIOS would have queued and
// the mouse driver's positions, and the keys the page keeps for itself.
#pragma once

#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace host::web {

// A key event as the browser reports it: `key` is the produced character or the key's name
// ("a", "A", "é", "Enter", "PageUp", "F2"), `code` the physical key ("KeyA", "Numpad7").
struct BrowserKey {
  std::string_view key;
  std::string_view code;
  bool ctrl = false, shift = false, alt = false, meta = false;
};

// What a key does on the page. None: the browser keeps it (reload, zoom, its own shortcuts).
enum class KeyAction { None, Keystroke, Help, FullScreen };

struct KeyResult {
  KeyAction action = KeyAction::None;
  pc::Keystroke stroke{};
};

// Browsers keep Ctrl+PgUp (next tab) for themselves outside full screen; this key gives the
// same keystroke.
inline constexpr std::string_view kCtrlPgUpStandIn = "F2";

KeyResult MapKey(const BrowserKey& event);

// The CP437 code of a Unicode character (0 when the character set has none).
uint8_t Cp437FromUnicode(char32_t c);

// The mouse driver's virtual position (640 x 200) of a point of the screen element shown at
// width x height, clamped to the screen so that a press on the border acts at the edge.
struct VirtualPoint {
  int x = 0, y = 0;
  bool operator==(const VirtualPoint&) const = default;
};
VirtualPoint ToVirtual(double x, double y, double width, double height);

}  // namespace host::web
