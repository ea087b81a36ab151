// From SDL key and text events to the keystrokes the BIOS would have queued.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace host::window {

// Keys the window keeps for itself; the program never sees them.
enum class WindowCommand { None, ToggleFullScreen, Screenshot, KeyHelp };
WindowCommand CommandFromKey(SDL_Keycode key, uint16_t modifiers);

// Shift, Ctrl, Alt and the lock keys: not keys of their own.
bool IsModifierKey(SDL_Keycode key);

// The keystroke of a key that needs no text event: the editing and function keys, the keypad
// without Num Lock, and the Ctrl and Alt combinations. Plain character keys give nothing here;
// their characters come from the text events (so that the user's keyboard layout applies).
std::optional<pc::Keystroke> KeystrokeFromKey(SDL_Keycode key, uint16_t modifiers);

// The keystrokes of typed text (UTF-8): each character that code page 437 has, with the scan
// code of its US keyboard key where it has one.
std::vector<pc::Keystroke> KeystrokesFromText(std::string_view utf8);

}  // namespace host::window
