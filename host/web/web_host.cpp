// The web page's host: polls, rests, screen updates and the input the page queued.
#include "host/web/web_host.h"

#include <algorithm>
#include <cmath>

#include "host/core/cp437.h"
#include "host/core/host.h"
#include "host/web/page.h"
#include "host/web/present.h"

namespace host::web {
namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
// A program that comes back to Poll sooner than this after the previous one, having changed
// nothing on the screen, is only waiting.
constexpr double kWaitingGap = 0.002;
// A busy program gives the browser the thread at least this often.
constexpr double kLongestBusy = 0.025;
// The longest rest: input ends a rest at once, so this only bounds how often a program that
// waits for nothing but input is woken. A program that watches the timer rests until its
// next tick.
constexpr double kMaxRest = 0.5;
constexpr double kRecentInput = 1.0;

std::string TextRows(pc::Pc& machine) {
  std::string rows;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      rows += Cp437ToUtf8(pc::Low(machine.Vid().Cell(row, column)));
    }
    rows += '\n';
  }
  return rows;
}

}  // namespace

WebHost::WebHost() : start_(page::Now()) {}

double WebHost::Seconds() {
  return (page::Now() - start_) / 1000.0;
}

void WebHost::Tone(int frequencyHz, double seconds) {
  page::Tone(frequencyHz, seconds);
}

void WebHost::Post(const PageInput& input) {
  // Only the latest of several moves in a row matters.
  if (input.kind == PageInput::Kind::Move && !inputs_.empty() &&
      inputs_.back().kind == PageInput::Kind::Move) {
    inputs_.back() = input;
  } else {
    inputs_.push_back(input);
  }
  page::Wake();
}

void WebHost::RequestStop(int status) {
  stop_ = status;
  page::Wake();
}

void WebHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  StopWhenAsked();
  // Waiting: back soon, and nothing drawn since the last poll (a loop that draws between its
  // key polls, like the colour conversion, must never be slowed by a rest).
  const uint64_t generation = machine.Vid().State().generation;
  const double now = Seconds();
  const bool waiting =
      lastReturn_ >= 0 && now - lastReturn_ < kWaitingGap && generation == lastGeneration_;
  lastGeneration_ = generation;
  const bool delivered = Deliver(machine);
  UpdateScreen(machine, false);
  if (!delivered && waiting && machine.Keys().Empty()) {
    const bool timed = kind == pc::PollKind::Timer || kind == pc::PollKind::Pause;
    const double rest = NextDeadline(now, timed) - Seconds();
    if (rest > 0) {
      page::Rest(rest, kind == pc::PollKind::Keyboard || kind == pc::PollKind::Mouse);
      lastRest_ = Seconds();
      StopWhenAsked();
      Deliver(machine);
      UpdateScreen(machine, false);
    }
  } else if (Seconds() - lastRest_ > kLongestBusy) {
    page::Rest(0, false);
    lastRest_ = Seconds();
    StopWhenAsked();
  }
  lastReturn_ = Seconds();
}

void WebHost::StopWhenAsked() const {
  if (stop_) throw Stop{*stop_};
}

void WebHost::ModeChanging(pc::Pc& machine, uint8_t mode) {
  if (!PictureHold::LeavesGraphics(machine.Vid().State(), mode)) return;
  hold_.Run([this] { return Seconds(); }, [&] { UpdateScreen(machine, true); },
            [&](double seconds) { return WaitForHoldKey(machine, seconds); });
}

bool WebHost::WaitForHoldKey(pc::Pc& machine, double seconds) {
  const double until = Seconds() + seconds;
  for (double now = Seconds(); now < until; now = Seconds()) {
    StopWhenAsked();
    for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
      if (it->kind == PageInput::Kind::Key) {
        // The key only ends the wait: it does not reach the program.
        inputs_.erase(it);
        return true;
      }
    }
    page::Rest(std::min(until, NextDeadline(now, false)) - now, false);
    UpdateScreen(machine, false);
  }
  return false;
}

bool WebHost::Deliver(pc::Pc& machine) {
  bool delivered = false;
  auto& mouse = machine.Mouse();
  while (!inputs_.empty()) {
    const PageInput& in = inputs_.front();
    switch (in.kind) {
      case PageInput::Kind::Key:
        // Keys beyond the BIOS queue's room wait here rather than being lost.
        if (machine.Keys().Size() >= pc::kKeyboardCapacity) return delivered;
        machine.PushKey(in.key);
        break;
      case PageInput::Kind::Move:
        if (mouse.State().installed) mouse.MoveTo(in.x, in.y);
        break;
      case PageInput::Kind::Press:
        if (mouse.State().installed && !(mouseButtons_ & 1 << in.button)) {
          mouseButtons_ |= 1 << in.button;
          mouse.Press(in.button);
          inputs_.pop_front();
          lastInput_ = Seconds();
          // The program sees the button down in at least one look before its release, so
          // that a quick tap is never lost.
          return true;
        }
        break;
      case PageInput::Kind::Release:
        if (mouse.State().installed && (mouseButtons_ & 1 << in.button)) {
          mouseButtons_ &= ~(1 << in.button);
          mouse.Release(in.button);
        }
        break;
    }
    inputs_.pop_front();
    delivered = true;
  }
  if (delivered) lastInput_ = Seconds();
  return delivered;
}

double WebHost::NextDeadline(double now, bool timer) const {
  double deadline = now + kMaxRest;
  // Soon after input the user is likely to go on, and the program too; rests stay short.
  if (timer || now - lastInput_ < kRecentInput) {
    // The next timer tick: the program counts its waits in ticks.
    const double tick = 1.0 / pc::kTicksPerSecond;
    deadline = std::min(deadline, (std::floor(now / tick) + 1) * tick);
  }
  // A change held back by the frame rate is shown in the next frame.
  if (heldBack_) deadline = std::min(deadline, lastPresent_ + kFrameInterval);
  if (shown_.usesCursorBlink || shown_.usesTextBlink) {
    // A little past the change, since timers in the browser may end a rest early.
    deadline = std::min(deadline, window::NextPhaseChange(now) + 0.002);
  }
  return deadline;
}

void WebHost::UpdateScreen(pc::Pc& machine, bool force) {
  const double now = Seconds();
  // At most one frame in each of the browser's frames; what changed meanwhile is shown at
  // the next look after that.
  const pc::VideoState& video = machine.Vid().State();
  if (!force && lastPresent_ >= 0 && now < lastPresent_ + kFrameInterval) {
    heldBack_ = video.generation != renderedGeneration_;
    return;
  }
  heldBack_ = false;
  renderedGeneration_ = video.generation;
  window::ScreenInputs inputs = window::CaptureInputs(machine.Mem(), video);
  window::BlinkPhase phase = window::PhaseAt(now);
  if (!inputs.usesCursorBlink) phase.cursorOn = true;
  if (!inputs.usesTextBlink) phase.textOn = true;
  if (frame_.rgb.empty() || inputs != shown_ || phase != phase_) {
    const bool textChanged = frame_.rgb.empty() || inputs.bytes != shown_.bytes;
    // The VGA-like 9 x 16 text font of the window front end.
    window::UpdateFrame(frame_, memo_, machine.Mem(), video, phase, window::TextFont::Vga9x16);
    shown_ = std::move(inputs);
    phase_ = phase;
    needPresent_ = true;
    if (textChanged) {
      const bool graphics = machine.Vid().GraphicsMode();
      std::string rows = graphics ? std::string() : TextRows(machine);
      if (rows != text_ || graphics != textGraphics_) {
        text_ = std::move(rows);
        textGraphics_ = graphics;
        page::ShowText(text_, graphics);
      }
    }
  }
  if (needPresent_) Present(machine, force);
}

void WebHost::Present(pc::Pc& machine, bool whole) {
  needPresent_ = false;
  const Area area =
      whole ? Area{0, 0, frame_.width, frame_.height} : ChangedArea(presentedFrame_, frame_);
  if (area.Empty()) return;
  AreaRgba(frame_, area, rgba_);
  page::Present(rgba_.data(), frame_.width, frame_.height, area.x, area.y, area.width, area.height);
  presentedFrame_ = frame_;
  lastPresent_ = Seconds();
  hold_.Shown(machine.Vid().State(), lastPresent_);
  ++presented_;
}

void WebHost::ShowNow(pc::Pc& machine) {
  UpdateScreen(machine, true);
}

}  // namespace host::web
