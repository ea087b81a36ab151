// Key names and characters to BIOS keystrokes.
#include "host/core/keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace host {
namespace {

// US keyboard scan codes of the printable ASCII characters 32..126.
constexpr std::array<uint8_t, 95> kCharScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,
    0x35,  // space ! " # $ % & ' ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0..9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                    // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // A..Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // a..z
    0x1A, 0x2B, 0x1B, 0x29,                                            // { | } ~
};

struct Named {
  const char* name;
  pc::Keystroke key;
};

constexpr std::array<Named, 23> kNamed = {{
    {"Enter", {13, scan::kEnter}},
    {"Esc", {27, scan::kEsc}},
    {"Tab", {9, scan::kTab}},
    {"ShiftTab", {0, scan::kTab}},
    {"Backspace", {8, scan::kBackspace}},
    {"Space", {32, scan::kSpace}},
    {"Up", {0, scan::kUp}},
    {"Down", {0, scan::kDown}},
    {"Left", {0, scan::kLeft}},
    {"Right", {0, scan::kRight}},
    {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},
    {"PgUp", {0, scan::kPgUp}},
    {"PgDn", {0, scan::kPgDn}},
    {"CtrlPgUp", {0, scan::kCtrlPgUp}},
    {"CtrlPgDn", {0, scan::kCtrlPgDn}},
    {"CtrlHome", {0, scan::kCtrlHome}},
    {"CtrlEnd", {0, scan::kCtrlEnd}},
    {"CtrlLeft", {0, scan::kCtrlLeft}},
    {"CtrlRight", {0, scan::kCtrlRight}},
    {"Ins", {0, scan::kIns}},
    {"Del", {0, scan::kDel}},
    {"Delete", {0, scan::kDel}},
}};

}  // namespace

pc::Keystroke KeyFromChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return {u, 0};
  return {u, kCharScan[u - 32]};
}

pc::Keystroke CtrlKey(char letter) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return {static_cast<uint8_t>(up - 'A' + 1), KeyFromChar(up).scan};
}

pc::Keystroke ExtendedKey(uint8_t scanCode) {
  return {0, scanCode};
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<pc::Keystroke> KeyFromName(const std::string& name) {
  // One character is that character, as it is: "a" and "A" are different keys.
  if (name.size() == 1) {
    const auto u = static_cast<unsigned char>(name[0]);
    if (u >= 33 && u <= 126) return KeyFromChar(name[0]);
    return std::nullopt;
  }
  // Longer names are taken in any case: "enter", "ENTER" and "Enter" are the same key.
  for (const auto& n : kNamed) {
    if (SameName(name, n.name)) return n.key;
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int k = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      k = k * 10 + (name[i] - '0');
    }
    if (k >= 1 && k <= 10) return ExtendedKey(static_cast<uint8_t>(scan::kF1 + k - 1));
    return std::nullopt;
  }
  if (name.size() == 6 && SameName(name.substr(0, 5), "Ctrl+") &&
      std::isalpha(static_cast<unsigned char>(name[5]))) {
    return CtrlKey(name[5]);
  }
  return std::nullopt;
}

std::optional<std::string> KeyName(pc::Keystroke key) {
  for (const auto& n : kNamed) {
    if (n.key.ch == key.ch && n.key.scan == key.scan) return std::string(n.name);
  }
  if (key.ch == 0 && key.scan >= scan::kF1 && key.scan <= scan::kF10) {
    return "F" + std::to_string(key.scan - scan::kF1 + 1);
  }
  if (key.ch >= 1 && key.ch <= 26) {
    const char letter = static_cast<char>('A' + key.ch - 1);
    if (CtrlKey(letter).scan == key.scan) return std::string("Ctrl+") + letter;
  }
  if (key.ch >= 33 && key.ch <= 126 && KeyFromChar(static_cast<char>(key.ch)).scan == key.scan) {
    return std::string(1, static_cast<char>(key.ch));
  }
  return std::nullopt;
}

std::string KeyNames() {
  std::string names;
  for (const auto& n : kNamed) {
    names += n.name;
    names += ' ';
  }
  return names + "F1..F10 Ctrl+A..Ctrl+Z, or one printable character";
}

}  // namespace host
