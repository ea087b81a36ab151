// The window front end: runs the program in an SDL window until it ends or the window closes.
#include <unistd.h>

#include "host/core/host.h"
#include "host/scripts/record.h"
#include "host/window/window_host.h"

// Under LeakSanitizer (the dev build), the desktop bus library that SDL loads keeps a buffer
// to the end of the process by design; reported, it would turn every window run's status to 1.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libdbus-1.so\n";
}

namespace host {
namespace {

// SDL's own helpers (the desktop bus, timers) stay until SDL_Quit, after the window has gone.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

// Started from a menu, with no terminal to show standard error, the user would see nothing at
// all of why the program did not start (a folder in use, say): a message box tells them.
void TellWithoutTerminal(const std::string& problem) {
  if (problem.empty() || ::isatty(STDIN_FILENO) != 0 || ::isatty(STDERR_FILENO) != 0) return;
  const std::string text = "korvan: " + problem;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KORVAN", text.c_str(), nullptr);
}

}  // namespace

int RunWindow(const HostOptions& options) {
  const SdlSession session;
  window::WindowSettings settings;
  settings.holdPicture = !options.fast;
  settings.captureDir = options.captureDir;
  settings.scaling = options.scaling;
  window::WindowHost screen(settings);
  InputRecorder recorder(screen, options.recordFile);
  screen.SetSink(recorder);
  pc::Pc machine(recorder, options.machine);
  const int status = RunProgram(machine, options.program);
  // Status 2: the drives could not be set up and nothing ran; the message is on stderr.
  if (status == 2) TellWithoutTerminal(machine.Disk().StartProblem());
  if (status != 2 && !screen.Closed()) screen.ShowEnded(machine);
  return status;
}

}  // namespace host
