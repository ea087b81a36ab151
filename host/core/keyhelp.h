// The keys a user needs, written once: the help overlays of the window, the terminal and the
// page, the usage text of --help, the manual page and the README's tables all come from these
// three lists.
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

// Keys the program itself reads (they reach the emulated PC) on its text screens.
std::span<const KeyHelp> ProgramKeys();
// Keys the program reads on the picture, where only the frame moves, and the hold after it.
std::span<const KeyHelp> FrameKeys();
// Keys and settings of the host around the program (never passed to the program).
std::span<const KeyHelp> HostKeys();

// The screen F1 is pressed on: its own keys come first.
enum class KeyHelpScreen { Text, Picture };

// The overlay a front end shows on F1: a title, the keys of `screen`, the host keys of that
// front end and a closing hint; every line at most kKeyHelpColumns characters (ASCII). When
// the whole does not fit in `rows`, the blank lines go first, then the title.
inline constexpr int kKeyHelpColumns = 76;
std::vector<std::string> KeyHelpLines(KeyHelpFront front,
                                      KeyHelpScreen screen = KeyHelpScreen::Text, int rows = 25);

// The keys for --help: all three lists, each host key with the front ends it works in.
std::string KeyHelpText();
// The same as Markdown tables, as the README has them.
std::string KeyHelpMarkdown();

}  // namespace host
