// BIOS keystrokes for the keys the program uses, by name, shared by every front end.
#pragma once

#include <optional>
#include <string>

#include "pc/pc.h"

namespace host {

// Scan codes of the extended keys.
namespace scan {
inline constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39,
                         kF1 = 0x3B, kF10 = 0x44, kHome = 0x47, kUp = 0x48, kPgUp = 0x49,
                         kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51,
                         kIns = 0x52, kDel = 0x53, kCtrlLeft = 0x73, kCtrlRight = 0x74,
                         kCtrlEnd = 0x75, kCtrlPgDn = 0x76, kCtrlHome = 0x77, kCtrlPgUp = 0x84;
}

// A named key as the scripts write it: Enter Esc Tab ShiftTab Backspace Space Up Down Left
// Right Home End PgUp PgDn CtrlPgUp CtrlPgDn CtrlHome CtrlEnd Ins Del F1..F10 Ctrl+A..Ctrl+Z,
// or one printable character. Names longer than one character are taken in any case.
std::optional<pc::Keystroke> KeyFromName(const std::string& name);
// The name KeyFromName takes for this keystroke, if it has one.
std::optional<std::string> KeyName(pc::Keystroke key);
// The key names for a message: "Enter Esc ... F1..F10 Ctrl+A..Ctrl+Z, or one printable
// character".
std::string KeyNames();
// The keystroke of a printable ASCII character (with the scan code of its US keyboard key).
pc::Keystroke KeyFromChar(char c);
// Ctrl+letter ('A'..'Z').
pc::Keystroke CtrlKey(char letter);
pc::Keystroke ExtendedKey(uint8_t scanCode);

}  // namespace host
