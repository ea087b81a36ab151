// The web page's host: polls, rests, screen updates and the input the page queued.
#include "host/web/web_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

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

namespace {

// A re-list waits this long at most for a safe moment, and the hand this long for the lists
// to be read again.
constexpr double kRelistPatience = 3.0;
// The user's last key or press is at least this long ago when the hand acts.
constexpr double kRelistQuiet = 0.3;

// The text cell (0-based) where `text` shows on the screen.
std::optional<std::pair<int, int>> FindOnScreen(pc::Pc& machine, const std::string& text) {
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column + static_cast<int>(text.size()) <= pc::kTextColumns; ++column) {
      bool same = true;
      for (size_t i = 0; same && i < text.size(); ++i) {
        same = pc::Low(machine.Vid().Cell(row, column + static_cast<int>(i))) ==
               static_cast<uint8_t>(text[i]);
      }
      if (same) return std::pair{row, column};
    }
  }
  return std::nullopt;
}

// The drive whose line the drives list highlights: the one line of the list drawn in colours
// of its own; 0 when none stands out.
char HighlightedDrive(pc::Pc& machine) {
  std::map<char, uint8_t> lines;          // letter -> colours
  std::map<uint8_t, int> linesInColours;  // colours -> lines drawn in them
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string text = std::string("[-") + letter + "-]";
    const auto at = FindOnScreen(machine, text);
    if (!at) continue;
    // The colours of most of its cells: the mouse cursor may change one.
    std::map<uint8_t, int> cells;
    uint8_t most = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const uint8_t colours = pc::High(machine.Vid().Cell(at->first, at->second + i));
      if (++cells[colours] > cells[most]) most = colours;
    }
    lines[letter] = most;
    ++linesInColours[most];
  }
  if (lines.size() < 3) return 0;
  for (const auto& [letter, colours] : lines) {
    if (linesInColours[colours] == 1) return letter;
  }
  return 0;
}

bool LooksForInput(pc::PollKind kind) {
  return kind == pc::PollKind::Keyboard || kind == pc::PollKind::Mouse ||
         kind == pc::PollKind::MouseButtons;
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
  if (relist_ == Relist::Acting) {
    heldInput_.push_back(input);
    return;
  }
  if (input.kind == PageInput::Kind::Key || input.kind == PageInput::Kind::Press) {
    ++acts_;
    lastAct_ = Seconds();
  }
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

void WebHost::Searched(char drive, const std::string& folder) {
  listed_ = {true, drive, folder, acts_};
  if (relist_ == Relist::Acting) relistRead_ = true;
}

void WebHost::RequestRelist() {
  // Files added while the hand acts may come after the folder was read: once more then.
  if (relist_ == Relist::Acting) relistAgain_ = true;
  if (relist_ != Relist::None) return;
  relist_ = Relist::Waiting;
  relistUntil_ = Seconds() + kRelistPatience;
  page::Wake();
}

void WebHost::EndRelist(bool done) {
  relist_ = Relist::None;
  for (const PageInput& input : std::exchange(heldInput_, {})) Post(input);
  if (std::exchange(relistAgain_, false) && done) {
    RequestRelist();
    return;
  }
  page::Relisted(done);
}

bool WebHost::StepRelist(pc::Pc& machine, pc::PollKind kind) {
  if (relist_ == Relist::None || !LooksForInput(kind)) return false;
  const double now = Seconds();
  if (relist_ == Relist::Acting) {
    // Done once the double click is in and the program looks for input again, having read
    // the folder anew.
    if (pacer_.Pending() || (!relistRead_ && now < relistUntil_)) return false;
    EndRelist(relistRead_);
    return pacer_.Pending();
  }
  // Whatever the user did since the lists were read would be undone by reading them again.
  if (!listed_.any || listed_.acts != acts_ || now > relistUntil_) {
    EndRelist(false);
    return false;
  }
  const pc::MouseState& mouse = machine.Mouse().State();
  if (!mouse.installed || pacer_.Pending() || pacer_.ButtonsDown() || mouse.buttons != 0 ||
      now < lastAct_ + kRelistQuiet || machine.Vid().GraphicsMode()) {
    return false;
  }
  // The drive's line in the drives list, where no other window covers it.
  const auto line = FindOnScreen(machine, std::string("[-") + listed_.drive + "-]");
  if (!line) return false;
  // The drives list highlights the chosen drive's line afterwards: the hand acts only where
  // that changes nothing the user chose, the highlight on that line already or on the first,
  // where the dialog starts it.
  const char highlighted = HighlightedDrive(machine);
  if (highlighted != listed_.drive && highlighted != 'A') {
    EndRelist(false);
    return false;
  }
  const int x = mouse.x, y = mouse.y;
  // Both clicks at once, as a quick hand gives them between two looks of the program: it sees
  // a double click whatever the browser's timing.
  sink_.Move(machine, line->second * pc::kMouseUnitsPerCell + pc::kMouseUnitsPerCell / 2,
             line->first * pc::kMouseUnitsPerCell + pc::kMouseUnitsPerCell / 2);
  for (int click = 0; click < 2; ++click) {
    sink_.Press(machine, 0);
    sink_.Release(machine, 0);
  }
  // The mouse goes back to where the user left it.
  pacer_.Move(x, y);
  relist_ = Relist::Acting;
  relistRead_ = false;
  relistUntil_ = now + kRelistPatience;
  return true;
}

void WebHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  StopWhenAsked();
  const bool waiting = planner_.Waiting(Seconds(), machine.Vid().State().generation, kind);
  bool delivered = pacer_.Deliver(machine, sink_, Seconds());
  UpdateScreen(machine, false);
  const uint64_t generation = machine.Vid().State().generation;
  if (delivered || generation != activityGeneration_) {
    lastActivity_ = Seconds();
    activityGeneration_ = generation;
  }
  if (!delivered && waiting && machine.Keys().Empty()) delivered = StepRelist(machine, kind);
  if (!delivered && waiting && machine.Keys().Empty()) {
    const double now = Seconds();
    std::optional<double> own = pacer_.Due(now);
    if (now < lastActivity_ + kSettling) {
      own = std::min(own.value_or(now + kSettlingRest), now + kSettlingRest);
    }
    // A re-list looks for its moment at every frame.
    if (relist_ != Relist::None) {
      own = std::min(own.value_or(now + kFrameInterval), now + kFrameInterval);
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
  // The lists are left.
  listed_.any = false;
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
