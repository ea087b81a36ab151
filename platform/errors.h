// Error trapping: numbered errors, one program-wide handler, Retry and ResumeNext by step.
#pragma once

#include <functional>
#include <string>

namespace platform {

using ErrorHandler = void (*)();

void SetErrorHandler(ErrorHandler handler);  // nullptr removes it
int ErrorNumber();
// Called by a handler: run the failing step again, or go on after it.
void Retry();
void ResumeNext();
// The untrapped-error message for an error number ("Disk not ready" for 71).
std::string ErrorMessage(int number);

// Raised by a service: runs the handler (or reports the error as untrapped and ends the
// program). Inside a Step the step is then run again or abandoned; outside one the service
// learns whether to try again (true) or to give up and return (false).
bool RaiseError(int number);

// One step of the program's own sequence. An error trapped inside it makes Retry run `step`
// again from its start and ResumeNext abandon the rest of it.
void Step(const std::function<void()>& step);

}  // namespace platform
