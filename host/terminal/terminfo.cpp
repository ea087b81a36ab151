// Terminfo look-ups.
#include "host/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace host::terminal {

bool TerminalTypeKnown() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace host::terminal
