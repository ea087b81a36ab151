// The terminal front end: the machine's host in a text terminal. The set-up and probing
// (setup.h), the drawing (screen.h) and the input policy (delivery.h) live apart; this file
// reads the terminal, paces the program's waits and runs it.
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
#include "host/scripts/record.h"
#include "host/terminal/delivery.h"
#include "host/terminal/input.h"
#include "host/terminal/screen.h"
#include "host/terminal/setup.h"
#include "host/terminal/signals.h"

namespace host::terminal {
namespace {

constexpr double kEscapeDelay = 0.05;
constexpr double kTextFrame = 1.0 / 60, kPictureFrame = 1.0 / 30;
// How far the clock jumps when a stop signal lets a pause run out (longer than any pause).
constexpr double kPauseSkip = 60;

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

  void Start(bool mouse, bool hold);
  // Gives the terminal back; idempotent.
  void Finish() { session_.Close(screen_.UndoBytes()); }

 private:
  bool ReadInput(int timeoutMs);
  bool Quiet() { return Seconds() - lastInput_ >= kEscapeDelay; }
  bool Deliver(pc::Pc& pc) { return policy_.Deliver(pc, decoder_, Quiet()); }
  // What the terminal answered about itself.
  void Learn(const TerminalReply& reply);
  // Draws what changed once the frame's time has come, or at once with `at`.
  void DrawWhenDue(pc::Pc& pc, bool at = false);
  // When the wait in a poll must end at the latest.
  double NextWake(pc::Pc& pc);
  bool WaitForHoldKey(pc::Pc& pc, double seconds);
  void Resize() {
    screen_.Resize();
    nextDraw_ = 0;
  }

  std::chrono::steady_clock::time_point start_;
  double skipped_ = 0;  // time let pass at once: pauses run out after a stop signal
  Session session_;
  Screen screen_;
  ImageProbe probe_;
  InputDecoder decoder_;
  InputPolicy policy_{{.seconds = [this] { return Seconds(); },
                       .learn = [this](const TerminalReply& r) { Learn(r); },
                       .area =
                           [this](pc::Pc& pc) {
                             return pc.Vid().GraphicsMode()
                                        ? screen_.PictureArea()
                                        : std::pair{pc::kTextColumns, pc::kTextRows};
                           }}};
  PictureHold hold_{false};
  uint64_t lastGeneration_ = 0;
  uint64_t drawnGeneration_ = 0;
  double lastInput_ = 0;
  double nextDraw_ = 0;
  double lastBeep_ = -1;
};

void TerminalHost::Start(bool mouse, bool hold) {
  hold_ = PictureHold(hold);
  screen_.SetAbilities(session_.Open(mouse));
  policy_.UseMouse(mouse);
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

double TerminalHost::NextWake(pc::Pc& pc) {
  const double now = Seconds();
  // Every wait ends at the next tick of the PC's clock, whatever the program polled: its
  // timed waits count ticks (or seconds, which a tick's length serves well enough), and a
  // loop that polls several things still wakes at most once a tick.
  double until = (std::floor(now * pc::kTicksPerSecond) + 1) / pc::kTicksPerSecond;
  if (decoder_.Pending()) until = std::min(until, lastInput_ + kEscapeDelay);
  if (const std::optional<double> due = policy_.ButtonDue(now)) until = std::min(until, *due);
  if (pc.Vid().State().generation != drawnGeneration_) until = std::min(until, nextDraw_);
  return until;
}

void TerminalHost::Busy(pc::Pc& pc) {
  // Typed keys stay with the terminal until the program's next poll.
  if (StopSignal() != 0) throw Stop{128 + StopSignal()};
  if (!session_.Active()) return;
  if (TakeResized()) Resize();
  DrawWhenDue(pc);
}

void TerminalHost::Poll(pc::Pc& pc, pc::PollKind kind) {
  if (StopSignal() != 0) {
    // A pause that ends by itself runs out at once, so the program can finish its last steps
    // (after "Done." it still tidies up); any other wait ends the run.
    if (kind != pc::PollKind::Pause) throw Stop{128 + StopSignal()};
    skipped_ += kPauseSkip;
    return;
  }
  if (!session_.Active()) return;
  if (TakeResized()) Resize();
  bool delivered = false;
  if (ReadInput(0)) delivered = Deliver(pc);
  if (policy_.Holding() || decoder_.Pending()) delivered = Deliver(pc) || delivered;
  DrawWhenDue(pc);
  // Nothing new: wait for input in the terminal (or until the next thing the program or the
  // screen needs), so an idle program costs nothing. A program that changed the screen since
  // its last poll is busy (the colour conversion reads the keyboard once a pixel) and must
  // not be slowed down, nor one that has keys waiting.
  const uint64_t generation = pc.Vid().State().generation;
  const bool busy = generation != lastGeneration_;
  lastGeneration_ = generation;
  if (delivered || busy || !pc.Keys().Empty()) return;
  // The program has done what it had to: what it changed shows now, not a frame later.
  DrawWhenDue(pc, true);
  const double rest = NextWake(pc) - Seconds();
  if (ReadInput(std::max(0, static_cast<int>(std::ceil(rest * 1000))))) Deliver(pc);
  if (policy_.Holding() || decoder_.Pending()) Deliver(pc);
  if (TakeResized()) Resize();
  DrawWhenDue(pc);
}

void TerminalHost::DrawWhenDue(pc::Pc& pc, bool at) {
  const double now = Seconds();
  const uint64_t generation = pc.Vid().State().generation;
  // What the program shows changes only with the generation; the help and a new size need
  // a redraw of their own.
  if (screen_.UpToDate(drawnGeneration_, generation, policy_.HelpShown())) return;
  if (!at && now < nextDraw_) return;
  screen_.Draw(pc, policy_.HelpShown());
  drawnGeneration_ = generation;
  hold_.Shown(pc.Vid().State(), now);
  // The next frame waits at least twice as long as this one took to draw, so a busy program
  // (the colour conversion polls the keyboard once a pixel) keeps most of the time even when
  // a picture is slow to render.
  const double after = Seconds();
  const double frame = pc.Vid().GraphicsMode() ? kPictureFrame : kTextFrame;
  nextDraw_ = after + std::max(frame, 2 * (after - now));
}

void TerminalHost::ModeChanging(pc::Pc& pc, uint8_t mode) {
  if (!session_.Active() || StopSignal() != 0 ||
      !PictureHold::LeavesGraphics(pc.Vid().State(), mode)) {
    return;
  }
  hold_.Run([this] { return Seconds(); },
            [&] {
              nextDraw_ = 0;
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
      } else if (std::holds_alternative<pc::Keystroke>(*e)) {
        return true;  // the key only ends the wait; it does not reach the program
      } else if (session_.Mouse()) {
        const auto& m = std::get<MouseEvent>(*e);
        if (m.kind == MouseEvent::Kind::Move) policy_.DeliverMouse(pc, m);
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
    host.Start(options.machine.mouse, !options.fast);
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
