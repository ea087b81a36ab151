// The SDL window host: event pumping, screen updates and the wait after the program's end.
#include "host/window/window_host.h"
#include "host/scripts/record.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "host/core/host.h"
#include "host/core/keyhelp.h"
#include "host/pacing/planner.h"
#include "host/scripts/png.h"
#include "host/window/capture_folder.h"
#include "host/window/keymap.h"
#include "host/window/quiet.h"

namespace host::window {
namespace {

using pacing::kFrameInterval;
constexpr double kTransientTitleSeconds = 3.0;
constexpr double kNoticeSeconds = 2.0;
// After the end nothing but the user and the blink can change the screen.
constexpr double kEndedRest = 0.25;

std::string EndedTitle(const std::string& title) {
  return title + " - the program has ended; press any key to close the window";
}

int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// Why no window can open, in the user's terms.
std::string DisplayProblem(const std::string& detail) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string what;
  if (x11 != nullptr && *x11 != '\0') what = std::string("the display DISPLAY=") + x11;
  if (wayland != nullptr && *wayland != '\0') {
    what += (what.empty() ? "the display WAYLAND_DISPLAY=" : " or WAYLAND_DISPLAY=") +
            std::string(wayland);
  }
  if (what.empty()) return "no display is set (" + detail + ")";
  return what + " cannot be reached (" + detail + ")";
}

}  // namespace

WindowHost::WindowHost(const WindowSettings& settings)
    : start_(std::chrono::steady_clock::now()),
      baseTitle_(settings.title),
      hold_(settings.holdPicture) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    int failed = 0;
    {
      const QuietStderr quiet;
      failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (failed != 0) throw NoDisplay{DisplayProblem(SDL_GetError())};
    ownsVideo_ = true;
    // Without a display SDL may fall back to drawing off screen: a run nobody sees. A driver
    // asked for by name (SDL_VIDEODRIVER, as the tests do) is the user's choice.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") &&
        (asked == nullptr || SDL_strcasecmp(asked, driver.c_str()) != 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw NoDisplay{DisplayProblem("SDL found only its " + driver + " driver")};
    }
  }
  int width = kAspectWidth * settings.scale, height = kAspectHeight * settings.scale;
  if (settings.scale <= 0) {
    SDL_Rect usable{0, 0, kAspectWidth, kAspectHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    // Leave room for the window's frame and title bar.
    const int scale = FittingScale(usable.w - 32, usable.h - 64);
    width = kAspectWidth * scale;
    height = kAspectHeight * scale;
    if (settings.scaling != Scaling::Integer) {
      // Any size suits sharp and smooth scaling: the largest 4:3 window that fits.
      const Rect fit = DisplayRect(usable.w - 32, usable.h - 64, settings.scaling);
      width = std::max(width, fit.w);
      height = std::max(height, fit.h);
    }
  }
  // On X the window's pixels go straight to the server (shared memory), rectangle by
  // rectangle, rather than through a whole-window texture each time.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  window_.reset(SDL_CreateWindow(baseTitle_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) {
    const std::string error = SDL_GetError();
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw NoDisplay{"SDL could not make a window: " + error};
  }
  SDL_SetWindowMinimumSize(window_.get(), kAspectWidth / 2, kAspectHeight / 2);
  if (SDL_GetWindowSurface(window_.get()) == nullptr) {
    const std::string error = SDL_GetError();
    window_.reset();
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw NoDisplay{"SDL could not draw in its window: " + error};
  }
  // The mouse cursor is the one the emulated driver draws into the text screen.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  captureFolder_ = CaptureFolder(settings.captureDir);
  scaling_ = settings.scaling;
  scaler_ = Scaler(scaling_);
  soundWanted_ = settings.sound;
  soundLinger_ = settings.soundLinger;
}

WindowHost::~WindowHost() {
  speaker_.reset();
  canvasSurface_.reset();
  window_.reset();
  if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

double WindowHost::Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() +
         skipped_;
}

void WindowHost::Tone(int frequencyHz, double seconds) {
  // The sound device is opened for the first tone and closed after a while of silence, so a
  // run that never beeps costs no audio thread, and a waiting one no audio wake-ups.
  if (!soundWanted_) return;
  const double now = Seconds();
  if (!speaker_) {
    speaker_ = std::make_unique<Speaker>();
    if (!speaker_->Available()) {
      speaker_.reset();
      soundWanted_ = false;  // no device: do not ask again for every beep
      return;
    }
  }
  speaker_->Tone(frequencyHz, seconds);
  silentFrom_ = std::max(silentFrom_, now) + std::max(seconds, 0.0);
}

void WindowHost::CloseSpeakerWhenSilent(double now) {
  if (speaker_ && now >= silentFrom_ + soundLinger_) speaker_.reset();
}

void WindowHost::Busy(pc::Pc& machine) {
  // Only a close is taken now; keys and clicks wait in SDL's queue for the program's next poll,
  // as they would while the program is busy with anything else.
  SDL_PumpEvents();
  SDL_Event quit;
  if (SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) Close();
  if (closed_) throw Stop{1};
  UpdateScreen(machine);
}

void WindowHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  if (closed_) {
    skipped_ += pacing::CutShort(kind, 1);
    return;
  }
  const bool waiting = planner_.Waiting(Seconds(), machine.Vid().State().generation, kind);
  // A key's text event comes in the same batch as its key event, never in a later one.
  dropText_ = false;
  DrainEvents(machine);
  if (closed_) return Poll(machine, kind);
  bool delivered = pacer_.Deliver(machine, *sink_, Seconds());
  UpdateScreen(machine);
  CloseSpeakerWhenSilent(Seconds());
  // Keys still queued will be read at once: resting now would only delay their echo.
  if (!delivered && waiting && machine.Keys().Empty()) {
    const double now = Seconds();
    const double rest = RestDeadline(now, kind) - now;
    SDL_Event event;
    if (rest > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(rest * 1000)))) {
      HandleEvent(machine, event);
      DrainEvents(machine);
    }
    if (closed_) return Poll(machine, kind);
    delivered = pacer_.Deliver(machine, *sink_, Seconds());
    UpdateScreen(machine);
  }
  if (hook_) hook_(machine, kind);
  planner_.Returned(Seconds());
}

bool WindowHost::DrainEvents(pc::Pc& machine) {
  bool delivered = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) delivered |= HandleEvent(machine, event);
  return delivered;
}

bool WindowHost::HandleEvent(pc::Pc& machine, const SDL_Event& event) {
  if (event.type != SDL_TEXTINPUT && event.type != SDL_KEYDOWN) dropText_ = false;
  switch (event.type) {
    case SDL_QUIT:
      Close();
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // A button let go outside the window would otherwise stay down for the program.
        pacer_.Release(-1);
      }
      pushWhole_ = true;
      needPresent_ = true;
      return false;
    case SDL_KEYDOWN:
      return HandleKey(machine, event.key);
    case SDL_TEXTINPUT: {
      if (dropText_) {
        dropText_ = false;
        return false;
      }
      const auto keys = KeystrokesFromText(event.text.text);
      for (const auto& k : keys) pacer_.Key(k);
      return !keys.empty();
    }
    case SDL_MOUSEMOTION:
      HandleMouse(machine, event.motion.x, event.motion.y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = MouseButtonIndex(event.button.button);
      if (button < 0 || !machine.Mouse().State().installed) return false;
      HandleMouse(machine, event.button.x, event.button.y);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        pacer_.Press(button);
      } else {
        pacer_.Release(button);
      }
      return true;
    }
    default:
      return false;
  }
}

bool WindowHost::HandleKey(pc::Pc& machine, const SDL_KeyboardEvent& key) {
  if (pacer_.HelpShown() && !IsModifierKey(key.keysym.sym)) {
    // The key that closes the help does nothing else.
    pacer_.CloseHelp();
    dropText_ = true;
    SetOverlay(std::nullopt, -1);
    return false;
  }
  const auto command = CommandFromKey(key.keysym.sym, key.keysym.mod);
  if (command != WindowCommand::None) {
    dropText_ = true;
    if (!key.repeat) {
      if (command == WindowCommand::ToggleFullScreen) ToggleFullScreen();
      if (command == WindowCommand::Screenshot) SaveScreenshot(machine);
      if (command == WindowCommand::KeyHelp) {
        pacer_.OpenHelp();
        const KeyHelpScreen screen =
            machine.Vid().GraphicsMode() ? KeyHelpScreen::Picture : KeyHelpScreen::Text;
        SetOverlay(Overlay{Overlay::Kind::Box, KeyHelpLines(kHelpWindow, screen)}, -1);
      }
    }
    return false;
  }
  const auto stroke = KeystrokeFromKey(key.keysym.sym, key.keysym.mod);
  dropText_ = stroke.has_value();
  if (!stroke) return false;
  pacer_.Key(*stroke, key.repeat != 0);
  return true;
}

void WindowHost::Close() {
  closed_ = true;
  SDL_HideWindow(window_.get());
}

void WindowHost::ModeChanging(pc::Pc& machine, uint8_t mode) {
  if (closed_ || !PictureHold::LeavesGraphics(machine.Vid().State(), mode)) return;
  hold_.Run([this] { return Seconds(); }, [&] { UpdateScreenNow(machine); },
            [&](double seconds) { return WaitForHoldKey(machine, seconds); });
}

bool WindowHost::WaitForHoldKey(pc::Pc& machine, double seconds) {
  const double until = Seconds() + seconds;
  for (double left = seconds; left > 0 && !closed_; left = until - Seconds()) {
    const double now = Seconds();
    const double rest = std::min(until, NextScreenDeadline(now, left)) - now;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, std::max(1, static_cast<int>(std::ceil(rest * 1000))))) {
      UpdateScreen(machine);
      continue;
    }
    if (event.type == SDL_KEYDOWN &&
        CommandFromKey(event.key.keysym.sym, event.key.keysym.mod) == WindowCommand::None &&
        !IsModifierKey(event.key.keysym.sym)) {
      // The key only ends the wait: neither it nor its text reaches the program.
      SDL_PumpEvents();
      SDL_FlushEvent(SDL_TEXTINPUT);
      return true;
    }
    if (event.type != SDL_TEXTINPUT) HandleEvent(machine, event);
    UpdateScreen(machine);
  }
  return closed_;
}

void WindowHost::HandleMouse(pc::Pc& machine, int windowX, int windowY) {
  if (!machine.Mouse().State().installed) return;
  int windowW = 1, windowH = 1, outputW = 1, outputH = 1;
  SDL_GetWindowSize(window_.get(), &windowW, &windowH);
  SDL_GetWindowSizeInPixels(window_.get(), &outputW, &outputH);
  // On a high-density display the output has more pixels than the window has points.
  const int x = static_cast<int>(int64_t{windowX} * outputW / std::max(windowW, 1));
  const int y = static_cast<int>(int64_t{windowY} * outputH / std::max(windowH, 1));
  const VirtualPoint at = ToVirtual(Display(), x, y);
  if (at == mouseAt_) return;
  mouseAt_ = at;
  pacer_.Move(at.x, at.y);
}

Rect WindowHost::Display() const {
  int w = 1, h = 1;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  return DisplayRect(w, h, scaling_);
}

double WindowHost::RestDeadline(double now, pc::PollKind kind) {
  return planner_.RestUntil(now, kind, NextScreenDeadline(now, pacing::kLongestRest),
                            pacer_.Due(now));
}

double WindowHost::NextScreenDeadline(double now, double longest) const {
  double deadline = now + longest;
  // Right after a frame a change may be waiting for the next one.
  if (changePending_ && now < lastPresent_ + kFrameInterval) {
    deadline = lastPresent_ + kFrameInterval;
  }
  if (inputs_.usesCursorBlink || inputs_.usesTextBlink) {
    deadline = std::min(deadline, NextPhaseChange(now));
  }
  if (titleResetAt_ >= 0) deadline = std::min(deadline, titleResetAt_);
  if (overlayUntil_ >= 0) deadline = std::min(deadline, overlayUntil_);
  return deadline;
}

void WindowHost::UpdateScreen(pc::Pc& machine) {
  const double now = Seconds();
  if (titleResetAt_ >= 0 && now >= titleResetAt_) {
    titleResetAt_ = -1;
    SDL_SetWindowTitle(window_.get(), baseTitle_.c_str());
  }
  if (overlayUntil_ >= 0 && now >= overlayUntil_) SetOverlay(std::nullopt, -1);
  if (lastPresent_ >= 0 && now < lastPresent_ + kFrameInterval) {
    changePending_ = machine.Vid().State().generation != shownGeneration_;
    return;
  }
  UpdateScreenNow(machine);
}

void WindowHost::UpdateScreenNow(pc::Pc& machine) {
  const double now = Seconds();
  shownGeneration_ = machine.Vid().State().generation;
  changePending_ = false;
  ScreenInputs inputs = CaptureInputs(machine.Mem(), machine.Vid().State());
  BlinkPhase phase = PhaseAt(now);
  if (!inputs.usesCursorBlink) phase.cursorOn = true;
  if (!inputs.usesTextBlink) phase.textOn = true;
  if (frame_.rgb.empty() || inputs != inputs_ || phase != phase_) {
    const bool cursorOnly = !frame_.rgb.empty() && inputs == inputs_ &&
                            phase.textOn == phase_.textOn && !machine.Vid().GraphicsMode();
    UpdateFrame(frame_, memo_, machine.Mem(), machine.Vid().State(), phase, TextFont::Vga9x16);
    // A blink of the cursor changes its cell's rows alone: the scaler compares only those.
    const int cellHeight = frame_.height / pc::kTextRows;
    const int row = machine.Vid().State().cursorRow;
    if (cursorOnly) {
      changedFrom_ = std::min(changedFrom_, row * cellHeight);
      changedTo_ = std::max(changedTo_, (row + 1) * cellHeight);
    } else {
      changedFrom_ = 0;
      changedTo_ = frame_.height;
    }
    inputs_ = std::move(inputs);
    phase_ = phase;
    needPresent_ = true;
  }
  if (needPresent_) Present();
  hold_.Shown(machine.Vid().State(), Seconds());
}

void WindowHost::Present() {
  needPresent_ = false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) return;
  if (surface != windowSurface_ || surface->w != canvas_.width || surface->h != canvas_.height) {
    // A new surface (the window was resized) holds nothing yet.
    windowSurface_ = surface;
    canvas_.width = surface->w;
    canvas_.height = surface->h;
    scaler_.Reset();
    canvasSurface_.reset();
    pushWhole_ = true;
  }
  const Rect display = DisplayRect(canvas_.width, canvas_.height, scaling_);
  Region changed = scaler_.Draw(frame_, display, canvas_, changedFrom_, changedTo_);
  changedFrom_ = INT_MAX;
  changedTo_ = 0;
  if (overlay_) {
    // Drawn again over whatever the picture's change painted; sent along where they meet.
    const Rect over = DrawOverlay(*overlay_, display, canvas_);
    const bool meet = changed.w > 0 && changed.h > 0 && changed.x < over.x + over.w &&
                      over.x < changed.x + changed.w && changed.y < over.y + over.h &&
                      over.y < changed.y + changed.h;
    if (meet) {
      const int x0 = std::min(changed.x, over.x), y0 = std::min(changed.y, over.y);
      const int x1 = std::max(changed.x + changed.w, over.x + over.w);
      const int y1 = std::max(changed.y + changed.h, over.y + over.h);
      changed = {x0, y0, x1 - x0, y1 - y0};
    }
  }
  if (!canvasSurface_) {
    canvasSurface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(canvas_.pixels.data(), canvas_.width,
                                                            canvas_.height, 32, canvas_.width * 4,
                                                            SDL_PIXELFORMAT_RGB888));
    if (!canvasSurface_) return;
  }
  if (changed.w > 0 && changed.h > 0) {
    SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
    SDL_Rect target = rect;
    SDL_BlitSurface(canvasSurface_.get(), &rect, surface, &target);
    if (!pushWhole_) SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
  } else if (!pushWhole_) {
    return;
  }
  if (pushWhole_) SDL_UpdateWindowSurface(window_.get());
  pushWhole_ = false;
  lastPresent_ = Seconds();
  ++presented_;
}

void WindowHost::ToggleFullScreen() {
  const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  needPresent_ = true;
}

void WindowHost::SaveScreenshot(pc::Pc& machine) {
  const Frame shot = RenderScreen(machine, phase_, TextFont::Vga9x16);
  const std::string name = NewCaptureFile(captureFolder_).string();
  Notice(WritePng(name, shot.width, shot.height, shot.rgb)
             ? "screen saved as " + name
             : "could not save the screen as " + name);
}

void WindowHost::SetOverlay(std::optional<Overlay> overlay, double until) {
  overlayUntil_ = until;
  if (overlay == overlay_) return;
  overlay_ = std::move(overlay);
  // The whole picture once, with the new overlay on top or none.
  scaler_.Reset();
  needPresent_ = true;
}

void WindowHost::Notice(const std::string& text) {
  SetTransientTitle(text);
  SetOverlay(Overlay{Overlay::Kind::Notice, {text}}, Seconds() + kNoticeSeconds);
}

void WindowHost::SetTransientTitle(const std::string& text) {
  SDL_SetWindowTitle(window_.get(), (baseTitle_ + " - " + text).c_str());
  titleResetAt_ = Seconds() + kTransientTitleSeconds;
}

void WindowHost::ShowEnded(pc::Pc& machine) {
  baseTitle_ = EndedTitle(baseTitle_);
  SDL_SetWindowTitle(window_.get(), baseTitle_.c_str());
  titleResetAt_ = -1;
  // Keys typed ahead while the program was finishing must not close the window before its
  // last message can be read.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SetOverlay(Overlay{Overlay::Kind::Notice, {"The program has ended: press any key to close."}},
             Seconds() + kNoticeSeconds);
  lastPresent_ = -1;
  for (;;) {
    UpdateScreen(machine);
    if (hook_) hook_(machine, pc::PollKind::Keyboard);
    const double now = Seconds();
    const double rest = std::max(0.0, NextScreenDeadline(now, kEndedRest) - now);
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, std::max(1, static_cast<int>(std::ceil(rest * 1000))))) {
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        return;
      case SDL_WINDOWEVENT:
        pushWhole_ = true;
        needPresent_ = true;
        break;
      case SDL_KEYDOWN: {
        if (event.key.repeat) break;
        const auto command = CommandFromKey(event.key.keysym.sym, event.key.keysym.mod);
        if (command == WindowCommand::ToggleFullScreen) {
          ToggleFullScreen();
        } else if (command == WindowCommand::Screenshot) {
          SaveScreenshot(machine);
        } else if (!IsModifierKey(event.key.keysym.sym)) {
          return;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace host::window
