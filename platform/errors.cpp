// Error trapping: one program-wide handler, the Retry / ResumeNext decision, steps, and the
// report of an untrapped error.
#include "platform/errors.h"

#include <array>
#include <utility>

#include "platform/console.h"
#include "platform/machine.h"

namespace platform {
namespace {

enum class Decision { None, Retry, ResumeNext };

ErrorHandler handler = nullptr;
int errorNumber = 0;
bool handlerRunning = false;
bool removedInHandler = false;
Decision decision = Decision::None;
int stepDepth = 0;

// Thrown through the failing routine back to the Step that holds it.
struct StepRetry {};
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

[[noreturn]] void ReportUntrapped(int number) {
  handler = nullptr;
  handlerRunning = false;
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
    handlerRunning = true;
    removedInHandler = false;
    decision = Decision::None;
  }
  ~HandlerScope() { handlerRunning = false; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

class StepScope {
 public:
  StepScope() { ++stepDepth; }
  ~StepScope() { --stepDepth; }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
};

}  // namespace

void ResetErrorState() {
  handler = nullptr;
  errorNumber = 0;
  handlerRunning = false;
  removedInHandler = false;
  decision = Decision::None;
  stepDepth = 0;
}

void SetErrorHandler(ErrorHandler newHandler) {
  if (handlerRunning && newHandler == nullptr) {
    removedInHandler = true;
  }
  handler = newHandler;
}

int ErrorNumber() {
  return errorNumber;
}

void Retry() {
  if (handlerRunning) {
    decision = Decision::Retry;
  }
}

void ResumeNext() {
  if (handlerRunning) {
    decision = Decision::ResumeNext;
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
  if (handler == nullptr || handlerRunning) {
    ReportUntrapped(number);
  }
  errorNumber = number;
  {
    HandlerScope scope;
    handler();
  }
  // A handler that removed itself, or that left without deciding, leaves the error untrapped.
  if (removedInHandler || decision == Decision::None) {
    ReportUntrapped(number);
  }
  const bool retry = decision == Decision::Retry;
  decision = Decision::None;
  if (stepDepth > 0) {
    if (retry) {
      throw StepRetry{};
    }
    throw StepAbandon{};
  }
  return retry;
}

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
