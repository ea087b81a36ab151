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

bool TerminalAddressesCursor(const char* name) {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(name, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
  del_curterm(set_curterm(before));
  return addresses;
}

}  // namespace host::terminal
