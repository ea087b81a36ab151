// The machine the services run on, the reset of their state on attach, and the program's end.
#include "platform/machine.h"

#include <stdexcept>

#include "platform/interrupt.h"
#include "platform/state.h"

namespace platform {

namespace detail {

pc::Pc* attached = nullptr;

void NoMachine() {
  throw std::logic_error("no machine attached to the platform services");
}

}  // namespace detail

ServiceState Services;

void ResetServiceState() {
  Services = {};
  InRegs = {};
  OutRegs = {};
  BrightBackgrounds = 0;
  MaxBackColor = 7;
  ScreenCols = 80;
  ScreenRows = 25;
}

void Attach(pc::Pc& machine) {
  detail::attached = &machine;
  // A fresh machine starts every service from scratch, so runs and tests do not leak into
  // each other.
  ResetServiceState();
}

void Detach() {
  detail::attached = nullptr;
}

void EndProgram(int status) {
  throw ProgramEnd{status};
}

}  // namespace platform
