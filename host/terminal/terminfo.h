// Questions to the terminfo database, kept apart: its header defines macros (lines, columns)
// that clash with ordinary names.
#pragma once

namespace host::terminal {

// Whether terminfo knows the terminal type TERM names, asked without curses' own exit on
// failure.
bool TerminalTypeKnown();

}  // namespace host::terminal
