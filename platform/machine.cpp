// The machine the services run on, the reset of their state on attach, and the program's end.
#include "platform/machine.h"

#include <stdexcept>

#include "platform/interrupt.h"
#include "platform/state.h"

namespace platform {
namespace {

pc::Pc* attached = nullptr;

}  // namespace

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
  attached = &machine;
  // A fresh machine starts every service from scratch, so runs and tests do not leak into
  // each other.
  ResetServiceState();
}

void Detach() {
  attached = nullptr;
}

pc::Pc& Machine() {
  if (attached == nullptr) {
    throw std::logic_error("no machine attached to the platform services");
  }
  return *attached;
}

void EndProgram(int status) {
  throw ProgramEnd{status};
}

}  // namespace platform
