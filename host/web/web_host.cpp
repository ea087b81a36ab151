// The web page's host: polls, rests, screen updates and the input the page queued.
#include "host/web/web_host.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/core/cp437.h"
#include "host/core/host.h"
#include "host/core/keyhelp.h"
#include "host/web/page.h"
#include "host/web/present.h"

namespace host::web {
namespace {

using pacing::kFrameInterval;
// A busy program gives the browser the thread at least this often.
constexpr double kLongestBusy = 0.025;
// For this long after the program took input or changed the screen, a rest for input ends at
// least this often: a wait that is only a step on its way (a read that empties the keyboard)
// goes on soon, and a page that hands over keys one by one sees it settle. Later the program
// rests until input, the clock or the screen needs it.
constexpr double kSettling = 0.3;
constexpr double kSettlingRest = 0.04;

}  // namespace

std::string TextRows(pc::Pc& machine) {
  // Each code's UTF-8 made once, not once a cell.
  static const std::array<std::string, 256> kUtf8 = [] {
    std::array<std::string, 256> utf8;
    for (int code = 0; code < 256; ++code) utf8[code] = Cp437ToUtf8(static_cast<uint8_t>(code));
    return utf8;
  }();
  std::string rows;
  rows.reserve(pc::kTextRows * (pc::kTextColumns * 3 + 1));
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      rows += kUtf8[pc::Low(machine.Vid().Cell(row, column))];
    }
    rows += '\n';
  }
  return rows;
}

WebHost::WebHost() : start_(page::Now()) {}

double WebHost::Seconds() {
  return (page::Now() - start_) / 1000.0;
}

void WebHost::Tone(int frequencyHz, double seconds) {
  page::Tone(frequencyHz, seconds);
}

void WebHost::Post(const PageInput& input) {
  switch (input.kind) {
    case PageInput::Kind::Key:
      if (pacer_.Key(input.key, input.repeat) != pacing::KeyUse::Program) {
        ShowHelpText(pacer_.HelpShown(), textGraphics_);
      }
      break;
    case PageInput::Kind::Move:
      pacer_.Move(input.x, input.y);
      break;
    case PageInput::Kind::Press:
      pacer_.Press(input.button);
      break;
    case PageInput::Kind::Release:
      pacer_.Release(input.button);
      break;
  }
  page::Wake();
}

void WebHost::SetHelp(bool shown) {
  if (shown) {
    pacer_.OpenHelp();
  } else {
    pacer_.CloseHelp();
  }
  ShowHelpText(shown, textGraphics_);
}

void WebHost::RequestStop(int status) {
  stop_ = status;
  page::Wake();
}

void WebHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  StopWhenAsked();
  const bool waiting = planner_.Waiting(Seconds(), machine.Vid().State().generation, kind);
  const bool delivered = pacer_.Deliver(machine, sink_, Seconds());
  UpdateScreen(machine, false);
  const uint64_t generation = machine.Vid().State().generation;
  if (delivered || generation != activityGeneration_) {
    lastActivity_ = Seconds();
    activityGeneration_ = generation;
  }
  if (!delivered && waiting && machine.Keys().Empty()) {
    const double now = Seconds();
    std::optional<double> own = pacer_.Due(now);
    if (now < lastActivity_ + kSettling) {
      own = std::min(own.value_or(now + kSettlingRest), now + kSettlingRest);
    }
    const double rest = planner_.RestUntil(now, kind, ScreenDeadline(now), own) - Seconds();
    if (rest > 0) {
      // The page's input ends a rest in a look for input; a pause or the clock's wait runs on.
      const bool looking = kind == pc::PollKind::Keyboard || kind == pc::PollKind::Mouse ||
                           kind == pc::PollKind::MouseButtons;
      page::Rest(rest, looking);
      lastRest_ = Seconds();
      StopWhenAsked();
      pacer_.Deliver(machine, sink_, Seconds());
      UpdateScreen(machine, false);
    }
  } else if (Seconds() - lastRest_ > kLongestBusy) {
    page::Rest(0, false);
    lastRest_ = Seconds();
    StopWhenAsked();
  }
  planner_.Returned(Seconds());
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
    // The key only ends the wait: it does not reach the program.
    if (pacer_.TakeKey()) return true;
    page::Rest(std::min(until, ScreenDeadline(now).value_or(until)) - now, false);
    UpdateScreen(machine, false);
  }
  return false;
}

std::optional<double> WebHost::ScreenDeadline(double now) const {
  std::optional<double> deadline;
  // A change held back by the frame rate is shown in the next frame.
  if (heldBack_) deadline = lastPresent_ + kFrameInterval;
  // The cursor blinks on the page by itself.
  if (shown_.usesTextBlink) {
    // A little past the change, since timers in the browser may end a rest early.
    deadline = std::min(deadline.value_or(now + pacing::kLongestRest),
                        window::NextPhaseChange(now) + 0.002);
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
  phase.cursorOn = false;  // the page draws the cursor over the frame
  if (!inputs.usesTextBlink) phase.textOn = true;
  if (frame_.rgb.empty() || inputs != shown_ || phase != phase_) {
    const bool textChanged = frame_.rgb.empty() || inputs.bytes != shown_.bytes;
    // The VGA-like 9 x 16 text font of the window front end.
    window::UpdateFrame(frame_, memo_, machine.Mem(), video, phase, window::TextFont::Vga9x16);
    shown_ = std::move(inputs);
    phase_ = phase;
    needPresent_ = true;
    UpdateCursor(machine);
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

void WebHost::UpdateCursor(pc::Pc& machine) {
  std::optional<window::CursorBox> cursor =
      window::CursorAt(machine.Mem(), machine.Vid().State(), window::TextFont::Vga9x16);
  if (cursorSent_ && cursor == cursor_) return;
  cursorSent_ = true;
  cursor_ = cursor;
  if (!cursor) {
    page::HideCursor();
    return;
  }
  const uint32_t colour = cursor->r | cursor->g << 8 | cursor->b << 16;
  page::ShowCursor(cursor->x, cursor->y, cursor->width, cursor->height, colour, start_,
                   window::kCursorCycle);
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

void ShowHelpText(bool shown, bool picture) {
  std::string text;
  if (shown) {
    const KeyHelpScreen screen = picture ? KeyHelpScreen::Picture : KeyHelpScreen::Text;
    for (const std::string& line : KeyHelpLines(kHelpWeb, screen)) text += line + "\n";
  }
  page::ShowHelp(shown, text);
}

}  // namespace host::web
