// The keys a user needs, written once: the help overlays of the window and the terminal, the
// usage text of --help and the README's table all come from these two lists.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Which front ends a host key works in (a bit each); program keys work everywhere.
enum KeyHelpFront : unsigned {
  kHelpWindow = 1,
  kHelpTerminal = 2,
  kHelpWeb = 4,
  kHelpEvery = kHelpWindow | kHelpTerminal | kHelpWeb,
};

struct KeyHelp {
  std::string_view keys;     // "Ctrl+PgUp", "KORVAN_GRAPHICS=kitty|sixel|symbols"
  std::string_view meaning;  // short, lower case, no full stop
  unsigned fronts = kHelpEvery;
};

// Keys the program itself reads (they reach the emulated PC).
std::span<const KeyHelp> ProgramKeys();
// Keys and settings of the host around the program (never passed to the program).
std::span<const KeyHelp> HostKeys();

// The overlay a front end shows on F1: a title, the program keys, the host keys of that front
// end and a closing hint; every line at most kKeyHelpColumns characters (ASCII).
inline constexpr int kKeyHelpColumns = 76;
std::vector<std::string> KeyHelpLines(KeyHelpFront front);

// The keys for --help: both lists, each host key with the front ends it works in.
std::string KeyHelpText();
// The same as Markdown tables, as the README has them.
std::string KeyHelpMarkdown();

}  // namespace host
