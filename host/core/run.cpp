// Running a program on a machine and turning the way it ended into an exit status.
#include <cstdio>

#include "host/core/host.h"

namespace host {

int RunProgram(pc::Pc& machine, const Program& program) {
  if (const std::string problem = machine.Disk().Start(); !problem.empty()) {
    std::fprintf(stderr, "korvan: %s\n", problem.c_str());
    return 2;
  }
  try {
    return program(machine);
  } catch (const Stop& stop) {
    return stop.status;
  }
}

}  // namespace host
