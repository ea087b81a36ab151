// Error trapping: one program-wide handler, the Retry / ResumeNext decision, steps, and the
// report of an untrapped error.
#include "platform/errors.h"

#include <array>
#include <utility>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/state.h"

namespace platform {
namespace {

using Decision = ErrorTrapState::Decision;
// A reference into Services rather than a copy, so the handler, the pending decision and the step
// depth are one program-wide state.
ErrorTrapState& trap = Services.errors;

// Thrown through the failing routine back to the Step that holds it.
struct StepRetry {};
// Unwinds to the innermost Step: the rest of its body is skipped, but destructors on the way still
// run.
struct StepAbandon {};

struct Message {
  int number;
  const char* text;
};

constexpr std::array<Message, 18> kMessages = {{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

// Ends the program and never returns, so RaiseError needs no path after calling it. The column
// test keeps the message from being appended to a half-written line.
[[noreturn]] void ReportUntrapped(int number) {
  trap.handler = nullptr;
  trap.handlerRunning = false;
  if (Console::CursorColumn() != 1) {
    Console::PrintLine();
  }
  Console::PrintLine(ErrorMessage(number));
  Console::PrintLine();
  Console::Print("Hit any key to return to system");
  while (Console::ReadKey().empty()) {
  }
  EndProgram(1);
}

// Marks the handler as running for as long as it runs, however it leaves.
class HandlerScope {
 public:
  HandlerScope() {
    trap.handlerRunning = true;
    trap.removedInHandler = false;
    trap.decision = Decision::None;
  }
  ~HandlerScope() { trap.handlerRunning = false; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// A count rather than a flag, because steps can nest: leaving an inner step, even by exception,
// must still leave the outer one marked active.
class StepScope {
 public:
  StepScope() { ++trap.stepDepth; }
  ~StepScope() { --trap.stepDepth; }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
};

}  // namespace

// Removal inside the running handler is remembered separately, so RaiseError reports the error as
// untrapped even if Retry or ResumeNext was also called.
void SetErrorHandler(ErrorHandler newHandler) {
  if (trap.handlerRunning && newHandler == nullptr) {
    trap.removedInHandler = true;
  }
  trap.handler = newHandler;
}

int ErrorNumber() {
  return trap.errorNumber;
}

// Only records the choice; the handler runs on to its end, and a later ResumeNext overrides it.
// Outside a handler the call does nothing.
void Retry() {
  if (trap.handlerRunning) {
    trap.decision = Decision::Retry;
  }
}

void ResumeNext() {
  if (trap.handlerRunning) {
    trap.decision = Decision::ResumeNext;
  }
}

std::string ErrorMessage(int number) {
  for (const Message& m : kMessages) {
    if (m.number == number) {
      return m.text;
    }
  }
  return "Unprintable error";
}

bool RaiseError(int number) {
  // An error raised while the handler runs is not passed to it again, which would recurse; it ends
  // the program.
  if (trap.handler == nullptr || trap.handlerRunning) {
    ReportUntrapped(number);
  }
  trap.errorNumber = number;
  {
    // The inner block ends the scope before anything is thrown, so handlerRunning is already false
    // when the step runs again and a second failure can be trapped.
    HandlerScope scope;
    trap.handler();
  }
  // A handler that removed itself, or that left without deciding, leaves the error untrapped.
  if (trap.removedInHandler || trap.decision == Decision::None) {
    ReportUntrapped(number);
  }
  const bool retry = trap.decision == Decision::Retry;
  trap.decision = Decision::None;
  // Throwing is allowed only with a Step on the stack to catch it; otherwise the answer goes back
  // as the return value.
  if (trap.stepDepth > 0) {
    if (retry) {
      throw StepRetry{};
    }
    throw StepAbandon{};
  }
  return retry;
}

// Retry repeats the whole body, including work that had succeeded before the failure, so a step
// must bear being restarted. Other exceptions pass through.
void Step(const std::function<void()>& step) {
  StepScope scope;
  for (;;) {
    try {
      step();
      return;
    } catch (const StepRetry&) {
      continue;
    } catch (const StepAbandon&) {
      return;
    }
  }
}

}  // namespace platform
