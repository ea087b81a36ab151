// The terminal front end: the emulated PC's screen in a text terminal through curses, its
// keyboard and mouse from the terminal's input.
#pragma once

#include <functional>

#include "host/core/host.h"
#include "pc/pc.h"

namespace host::terminal {

// Runs `program` on a machine shown in this terminal and returns its exit status. The terminal
// is given back as it was however the run ends; after an end of the program's own the last
// text screen is printed as plain lines so its message stays readable.
int Run(const HostOptions& options, const std::function<int(pc::Pc&)>& program);

}  // namespace host::terminal
