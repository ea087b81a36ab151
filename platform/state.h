// The machine services' run state in one place: the error trapping, the console's colours and
// line wrap, and the open file channels. Attach puts all of it back to these start-up values,
// with the shared register blocks and screen variables of interrupt.h, when a run starts.
#pragma once

#include <cstdint>
#include <map>

#include "platform/errors.h"

namespace platform {

struct ErrorTrapState {
  enum class Decision { None, Retry, ResumeNext };
  ErrorHandler handler = nullptr;
  int errorNumber = 0;
  bool handlerRunning = false;
  bool removedInHandler = false;
  Decision decision = Decision::None;
  int stepDepth = 0;  // Steps the failing service runs inside
};

struct ConsoleState {
  int foreground = 7;
  int background = 0;
  // A Print that filled the last cell of the last row leaves the cursor there; the next
  // character scrolls first.
  bool pendingWrap = false;
  // A character in the last column of any other row moves the cursor on at once; a line end
  // right after it must not move on a second time. The row it moved to, or -1.
  int wrappedToRow = -1;
};

// An open file channel.
struct ChannelState {
  uint16_t handle = 0;  // its DOS file handle
};

struct ServiceState {
  ErrorTrapState errors;
  ConsoleState console;
  std::map<int, ChannelState> channels;  // the open file channels by number
};
extern ServiceState Services;

// Every service's state back to its start-up value (Attach calls it).
void ResetServiceState();

}  // namespace platform
