// Questions to the terminfo database, kept apart: its header defines macros (lines, columns)
// that clash with ordinary names.
#pragma once

namespace host::terminal {

// The colours terminfo gives the terminal type `name` (0 for none), or -1 when it does not know
// the type; asked without curses' own exit on failure.
int TerminalColours(const char* name);

// Whether terminfo gives the terminal type `name` a way to move the cursor to a given place
// (cup); a screen cannot be drawn on a terminal without one.
bool TerminalAddressesCursor(const char* name);

}  // namespace host::terminal
