// The terminal front end: the machine's host in a text terminal. The set-up and probing
// (setup.h) and the drawing (screen.h) live apart, the input's pace and the rests are the
// pacer's and the planner's (host/pacing); this file reads the terminal and runs the program.
#include "host/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "host/core/picture_hold.h"
#include "host/pacing/pacer.h"
#include "host/pacing/planner.h"
#include "host/scripts/record.h"
#include "host/terminal/input.h"
#include "host/terminal/screen.h"
#include "host/terminal/setup.h"
#include "host/terminal/signals.h"

namespace host::terminal {
namespace {

constexpr double kEscapeDelay = 0.05;
// Pictures cost the terminal far more than text.
constexpr double kPictureFrame = 1.0 / 30;

// A mouse report's place in the driver's units, and whether it lies on the machine's screen.
struct MousePoint {
  int x = 0, y = 0;
  bool inside = false;
};

class TerminalHost final : public pc::Host {
 public:
  TerminalHost() : start_(std::chrono::steady_clock::now()) {}
  ~TerminalHost() override { Finish(); }

  double Seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() +
           skipped_;
  }
  void Poll(pc::Pc& pc, pc::PollKind kind) override;
  // While a picture is made: the screen keeps its size, and Ctrl+C ends the run.
  void Busy(pc::Pc& pc) override;
  void Tone(int frequencyHz, double seconds) override;
  // Leaving the graphics mode: the last frame stays until it has been seen (PictureHold).
  void ModeChanging(pc::Pc& pc, uint8_t mode) override;

  void Start(bool mouse, bool hold, pacing::InputSink& sink);
  // Gives the terminal back; idempotent.
  void Finish() { session_.Close(screen_.UndoBytes()); }

 private:
  bool ReadInput(int timeoutMs);
  bool Quiet() { return Seconds() - lastInput_ >= kEscapeDelay; }
  // Hands the decoder's events to the pacer, and what is due to the program; true when any
  // input went in or the help opened or closed.
  bool Deliver(pc::Pc& pc);
  MousePoint Place(pc::Pc& pc, const MouseEvent& m) const;
  void PostMouse(pc::Pc& pc, const MouseEvent& m);
  // What the terminal answered about itself.
  void Learn(const TerminalReply& reply);
  // Draws what changed once the frame's time has come, or at once with `at`.
  void DrawWhenDue(pc::Pc& pc, bool at = false);
  // When the wait in a poll must end at the latest.
  double NextWake(pc::Pc& pc, pc::PollKind kind);
  bool WaitForHoldKey(pc::Pc& pc, double seconds);
  void Resize() {
    screen_.Resize();
    frames_.Now();
  }

  std::chrono::steady_clock::time_point start_;
  double skipped_ = 0;  // time let pass at once: pauses run out after a stop signal
  Session session_;
  Screen screen_;
  ImageProbe probe_;
  InputDecoder decoder_;
  pacing::InputPacer pacer_;
  pacing::WakePlanner planner_;
  pacing::FrameClock frames_;
  pacing::InputSink* sink_ = nullptr;
  bool mouse_ = false;
  PictureHold hold_{false};
  uint64_t drawnGeneration_ = 0;
  double lastInput_ = 0;
  double lastBeep_ = -1;
};

void TerminalHost::Start(bool mouse, bool hold, pacing::InputSink& sink) {
  hold_ = PictureHold(hold);
  sink_ = &sink;
  mouse_ = mouse;
  screen_.SetAbilities(session_.Open(mouse));
  Resize();
  Emit(probe_.Ask(screen_.Mode()));
}

void TerminalHost::Learn(const TerminalReply& reply) {
  if (reply.kind == TerminalReply::Kind::CellSize) {
    if (reply.params.size() == 2) screen_.CellSize(reply.params[0], reply.params[1]);
    return;
  }
  const std::optional<PictureMode> mode = probe_.Answer(reply);
  if (!mode || *mode == screen_.Mode()) return;
  screen_.SetPictureMode(*mode);
  session_.ImagesFound(*mode);
}

void TerminalHost::Tone(int, double) {
  if (!session_.Active()) return;
  // A run of beeps would be one long noise on a real speaker; one bell stands for it.
  const double now = Seconds();
  if (lastBeep_ >= 0 && now - lastBeep_ < 0.1) return;
  lastBeep_ = now;
  beep();
}

bool TerminalHost::ReadInput(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  if ((p.revents & POLLIN) == 0) {
    if (p.revents & (POLLHUP | POLLERR)) throw Stop{129};
    return false;
  }
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n == 0) throw Stop{129};  // the terminal went away
  if (n < 0) return false;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  lastInput_ = Seconds();
  return true;
}

MousePoint TerminalHost::Place(pc::Pc& pc, const MouseEvent& m) const {
  int columns = pc::kTextColumns, rows = screen_.ViewRows(), top = screen_.ViewTop();
  if (pc.Vid().GraphicsMode()) {
    std::tie(columns, rows) = screen_.PictureArea();
    top = 0;
  }
  // The terminal's rows are the screen's from the view's top on; the picture's are scaled.
  const int screenRows = pc.Vid().GraphicsMode() ? rows : pc::kTextRows;
  return {std::min(m.column, columns - 1) * pc::kMouseWidth / columns,
          (std::min(m.row, rows - 1) + top) * pc::kMouseHeight / screenRows,
          m.column < columns && m.row < rows};
}

void TerminalHost::PostMouse(pc::Pc& pc, const MouseEvent& m) {
  const MousePoint at = Place(pc, m);
  switch (m.kind) {
    case MouseEvent::Kind::Move:
      pacer_.Move(at.x, at.y);
      break;
    case MouseEvent::Kind::Press:
      // A press beside the PC screen is no press on it.
      if (!at.inside || m.button < 0 || m.button > 2) break;
      pacer_.Move(at.x, at.y);
      pacer_.Press(m.button);
      break;
    case MouseEvent::Kind::Release:
      pacer_.Move(at.x, at.y);
      pacer_.Release(m.button);
      break;
  }
}

bool TerminalHost::Deliver(pc::Pc& pc) {
  bool help = false;
  const bool quiet = Quiet();
  while (std::optional<InputEvent> e = decoder_.Next(quiet)) {
    if (const auto* reply = std::get_if<TerminalReply>(&*e)) {
      Learn(*reply);
    } else if (const auto* key = std::get_if<pc::Keystroke>(&*e)) {
      help |= pacer_.Key(*key) != pacing::KeyUse::Program;
    } else if (const auto* view = std::get_if<ViewKey>(&*e)) {
      // A key of the front end's own: the one that closes the help does nothing else.
      if (pacer_.HelpShown()) {
        if (!view->wheel) help |= pacer_.CloseHelp();
      } else {
        screen_.PageView(pc, view->direction);
      }
    } else if (mouse_) {
      PostMouse(pc, std::get<MouseEvent>(*e));
    }
  }
  return pacer_.Deliver(pc, *sink_, Seconds()) || help;
}

double TerminalHost::NextWake(pc::Pc& pc, pc::PollKind kind) {
  const double now = Seconds();
  std::optional<double> input = pacer_.Due(now);
  if (decoder_.Pending()) input = std::min(input.value_or(now + 1), lastInput_ + kEscapeDelay);
  // The terminal blinks its own cursor: the screen needs a wake only for a frame held back.
  std::optional<double> screen;
  if (pc.Vid().State().generation != drawnGeneration_) screen = frames_.Next();
  return planner_.RestUntil(now, kind, screen, input);
}

void TerminalHost::Busy(pc::Pc& pc) {
  // Typed keys stay with the terminal until the program's next poll.
  if (StopSignal() != 0) throw Stop{128 + StopSignal()};
  if (!session_.Active()) return;
  if (TakeResized()) Resize();
  screen_.Track(pc);
  DrawWhenDue(pc);
}

void TerminalHost::Poll(pc::Pc& pc, pc::PollKind kind) {
  if (StopSignal() != 0) {
    skipped_ += pacing::CutShort(kind, 128 + StopSignal());
    return;
  }
  if (!session_.Active()) return;
  const bool waiting = planner_.Waiting(Seconds(), pc.Vid().State().generation, kind);
  if (TakeResized()) Resize();
  screen_.Track(pc);
  ReadInput(0);
  const bool delivered = Deliver(pc);
  DrawWhenDue(pc);
  // Nothing new: wait for input in the terminal (or until the next thing the program or the
  // screen needs), so an idle program costs nothing. Keys still queued will be read at once.
  if (!delivered && waiting && pc.Keys().Empty()) {
    // The program has done what it had to: what it changed shows now, not a frame later.
    DrawWhenDue(pc, true);
    const double rest = NextWake(pc, kind) - Seconds();
    ReadInput(std::max(0, static_cast<int>(std::ceil(rest * 1000))));
    Deliver(pc);
    if (TakeResized()) Resize();
    DrawWhenDue(pc);
  }
  planner_.Returned(Seconds());
}

void TerminalHost::DrawWhenDue(pc::Pc& pc, bool at) {
  const double now = Seconds();
  const uint64_t generation = pc.Vid().State().generation;
  // What the program shows changes only with the generation; the help and a new size need
  // a redraw of their own.
  if (screen_.UpToDate(drawnGeneration_, generation, pacer_.HelpShown())) return;
  if (!at && !frames_.Due(now)) return;
  screen_.Draw(pc, pacer_.HelpShown());
  drawnGeneration_ = generation;
  hold_.Shown(pc.Vid().State(), now);
  frames_.Drawn(now, Seconds(), pc.Vid().GraphicsMode() ? kPictureFrame : pacing::kFrameInterval);
}

void TerminalHost::ModeChanging(pc::Pc& pc, uint8_t mode) {
  if (!session_.Active() || StopSignal() != 0 ||
      !PictureHold::LeavesGraphics(pc.Vid().State(), mode)) {
    return;
  }
  hold_.Run([this] { return Seconds(); },
            [&] {
              frames_.Now();
              DrawWhenDue(pc);
            },
            [&](double seconds) { return WaitForHoldKey(pc, seconds); });
}

bool TerminalHost::WaitForHoldKey(pc::Pc& pc, double seconds) {
  const double until = Seconds() + seconds;
  while (StopSignal() == 0) {
    const bool quiet = Quiet();
    while (std::optional<InputEvent> e = decoder_.Next(quiet)) {
      if (const auto* reply = std::get_if<TerminalReply>(&*e)) {
        Learn(*reply);
      } else if (const auto* view = std::get_if<ViewKey>(&*e)) {
        if (!view->wheel) return true;
      } else if (std::holds_alternative<pc::Keystroke>(*e)) {
        return true;  // the key only ends the wait; it does not reach the program
      } else if (mouse_) {
        // Only the pointer moves meanwhile; the buttons wait for the program.
        const auto& m = std::get<MouseEvent>(*e);
        if (m.kind == MouseEvent::Kind::Move && pc.Mouse().State().installed) {
          const MousePoint at = Place(pc, m);
          sink_->Move(pc, at.x, at.y);
        }
      }
    }
    if (TakeResized()) {
      Resize();
      DrawWhenDue(pc);
    }
    double left = until - Seconds();
    if (left <= 0) return false;
    if (decoder_.Pending()) left = std::min(left, kEscapeDelay);  // an Esc, or more to come
    ReadInput(std::max(1, static_cast<int>(std::ceil(left * 1000))));
  }
  return true;
}

}  // namespace

int Run(const HostOptions& options, const std::function<int(pc::Pc&)>& program) {
  ClearStopSignal();
  TerminalHost host;
  InputRecorder recorder(host, options.recordFile);
  pc::Pc machine(recorder, options.machine);
  try {
    host.Start(options.machine.mouse, !options.fast, recorder);
  } catch (const Refusal& refusal) {
    // As with the other refusals at the start: nothing could run, and nothing did.
    std::cerr << "korvan: cannot run in the terminal: " << refusal.reason << "\n";
    return 2;
  }
  int status = 0;
  bool ownEnd = true;  // the program ended by itself (after a stop signal too, in a pause)
  try {
    status = program(machine);
  } catch (const Stop& stop) {
    status = stop.status;
    ownEnd = false;
  } catch (...) {
    host.Finish();
    throw;
  }
  host.Finish();
  if (ownEnd && !machine.Vid().GraphicsMode()) {
    const std::string screen = PlainScreen(machine);
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace host::terminal

namespace host {

int RunTerminal(const HostOptions& options) {
  return terminal::Run(
      options, [&options](pc::Pc& machine) { return RunProgram(machine, options.program); });
}

}  // namespace host
