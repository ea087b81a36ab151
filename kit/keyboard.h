// The keyboard as the kit reads it: key codes, the drain that throws typed-ahead keys away, and
// the hot-key table lookup.
#pragma once

#include <string>

namespace kit {

// Key codes: the character code of a one-character key, the scan code negated for an extended
// key (NUL and a scan code).
inline constexpr int kKeyCtrlA = 1;
inline constexpr int kKeyCtrlC = 3;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyCtrlY = 25;
inline constexpr int kKeyEsc = 27;
inline constexpr int kFirstTypedKey = 32;  // typed characters run from the space ...
inline constexpr int kLastTypedKey = 255;  // ... to the last character code
inline constexpr int kKeyShiftTab = -15;
inline constexpr int kKeyHome = -71;
inline constexpr int kKeyUp = -72;
inline constexpr int kKeyPageUp = -73;
inline constexpr int kKeyLeft = -75;
inline constexpr int kKeyRight = -77;
inline constexpr int kKeyEnd = -79;
inline constexpr int kKeyDown = -80;
inline constexpr int kKeyPageDown = -81;
inline constexpr int kKeyInsert = -82;
inline constexpr int kKeyDelete = -83;
inline constexpr int kKeyCtrlEnd = -117;
inline constexpr int kKeyCtrlPageUp = -132;

// The code of a key as ReadKey gives it (one or two characters, never empty).
int KeyCode(const std::string& key);

// Keys typed before a window becomes current or a text field starts editing are not meant for
// it: they are read and thrown away, with a pause after every kDrainBurst of them so that a key
// held down with auto-repeat is thrown away until it is let go.
inline constexpr int kDrainBurst = 14;
inline constexpr int kDrainPauseTicks = 10;
void DrainKeyboard();

// Waits until a key is pressed, and throws it away.
void WaitForAnyKey();

// The value of the first HotKeyTable row whose key is code; false when there is none.
bool FindHotKey(int code, int& value);

}  // namespace kit
