// The machine the program runs on, and how the program ends.
#pragma once

#include "pc/pc.h"

namespace platform {

namespace detail {
extern pc::Pc* attached;
[[noreturn]] void NoMachine();
}  // namespace detail

// The host attaches its emulated PC before the program starts; every service below uses it.
void Attach(pc::Pc& machine);
// Every service asks for the machine on every call (a pixel, a key), so this is inline.
inline pc::Pc& Machine() {
  if (detail::attached == nullptr) detail::NoMachine();
  return *detail::attached;
}
// Forgets the machine (the host does this when the run is over).
void Detach();

// Thrown to end the program; the host catches it. status: 0 normal end after the last stage,
// 1 an end on a message or an error.
struct ProgramEnd {
  int status;
};
[[noreturn]] void EndProgram(int status);

}  // namespace platform
