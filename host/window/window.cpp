// The window front end: runs the program in an SDL window until it ends or the window closes.
#include "host/core/host.h"
#include "host/scripts/record.h"
#include "host/window/window_host.h"

namespace host {
namespace {

// SDL's own helpers (the desktop bus, timers) stay until SDL_Quit, after the window has gone.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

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
  if (status != 2 && !screen.Closed()) screen.ShowEnded(machine);
  return status;
}

}  // namespace host
