// Terminfo look-ups.
#include "host/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace host::terminal {

int TerminalColours(const char* name) {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(name, STDOUT_FILENO, &error) != OK) return -1;
  const int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(set_curterm(before));
  return colours < 0 ? 0 : colours;
}

}  // namespace host::terminal
