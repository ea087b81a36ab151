// The machine's host in an SDL window: the screen, keyboard, mouse, speaker and clock.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/picture_hold.h"
#include "host/pacing/pacer.h"
#include "host/pacing/planner.h"
#include "host/pacing/sink.h"
#include "host/render/render.h"
#include "host/window/layout.h"
#include "host/window/overlay.h"
#include "host/window/scaler.h"
#include "host/window/sound.h"
#include "pc/pc.h"

namespace host::window {

struct WindowSettings {
  std::string title = "KORVAN";
  bool sound = true;
  // How long the sound device stays open after the last tone has played.
  double soundLinger = 3.0;
  // Window size as a factor of 640 x 480; 0 picks the largest that fits the desktop.
  int scale = 0;
  // Keep the last graphics frame on view for a moment when the program leaves the graphics
  // mode (off with --fast).
  bool holdPicture = true;
  Scaling scaling = Scaling::Sharp;
  // Where F12 saves the screen (empty: the user's pictures folder, see CaptureFolder).
  std::string captureDir;
};

// The program runs on the calling thread; everything the window does happens inside Poll,
// which the program reaches only while it waits for input or time.
class WindowHost final : public pc::Host {
 public:
  // Throws host::NoDisplay when no window can be shown.
  explicit WindowHost(const WindowSettings& settings = {});
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  double Seconds() override;
  // Takes the window's events (keys and mouse to the machine), shows the screen when it
  // changed, and rests a moment when the program is only waiting and nothing came. Once the
  // window has been closed, a timed pause runs out at once (the clock jumps past it) so that
  // the program can finish what it does after it; any other wait ends the run with
  // host::Stop{1}.
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  // While a picture is made: the window keeps showing the screen, and closing it ends the run.
  void Busy(pc::Pc& machine) override;
  void Tone(int frequencyHz, double seconds) override;
  // Leaving the graphics mode: the last frame stays until it has been seen (PictureHold).
  void ModeChanging(pc::Pc& machine, uint8_t mode) override;

  // After the program has ended by itself its last screen stays, the title saying that it has
  // ended, until a key is pressed or the window is closed.
  void ShowEnded(pc::Pc& machine);
  bool Closed() const { return closed_; }

  // For tests and measurements.
  const std::optional<Overlay>& ShownOverlay() const { return overlay_; }
  bool SoundOpen() const { return speaker_ != nullptr; }
  const Frame& Shown() const { return frame_; }
  uint64_t FramesPresented() const { return presented_; }
  double LastPresentSeconds() const { return lastPresent_; }
  SDL_Window* Window() const { return window_.get(); }
  // The output (the window's pixels) as last presented.
  const Canvas& Output() const { return canvas_; }
  // Where the user's input goes (the machine itself unless told otherwise).
  void SetSink(pacing::InputSink& sink) { sink_ = &sink; }
  // Called at the end of every Poll, and on every pass of the wait after the end (as a
  // keyboard poll).
  void SetHook(std::function<void(pc::Pc&, pc::PollKind)> hook) { hook_ = std::move(hook); }

 private:
  struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };

  // Returns true when the event was input for the machine.
  bool HandleEvent(pc::Pc& machine, const SDL_Event& event);
  bool HandleKey(pc::Pc& machine, const SDL_KeyboardEvent& key);
  void HandleMouse(pc::Pc& machine, int windowX, int windowY);
  bool DrainEvents(pc::Pc& machine);
  // The window is being closed: it disappears at once, the run ends at the next wait.
  void Close();
  // Waits up to `seconds` for a key that ends the picture hold; the key is dropped.
  bool WaitForHoldKey(pc::Pc& machine, double seconds);
  // Renders and presents when the screen changed, the cursor blinked or the window needs it,
  // at most once a frame.
  void UpdateScreen(pc::Pc& machine);
  // The same without waiting for the next frame time.
  void UpdateScreenNow(pc::Pc& machine);
  double NextScreenDeadline(double now, double longest) const;
  // Until when a Poll that found nothing may rest.
  double RestDeadline(double now, pc::PollKind kind);
  uint64_t shownGeneration_ = 0;  // the video generation the screen was last brought up to
  bool changePending_ = false;    // a change came too soon after a frame and waits for the next
  void Present();
  void ToggleFullScreen();
  void SaveScreenshot(pc::Pc& machine);
  void SetTransientTitle(const std::string& text);
  // A notice over the picture for a moment (and in the title a little longer).
  void Notice(const std::string& text);
  void SetOverlay(std::optional<Overlay> overlay, double until);
  Rect Display() const;

  bool ownsVideo_ = false;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  // The window's pixels are drawn by the processor and handed over by the changed rectangle
  // only, so that a blinking cursor costs a few hundred pixels, not a whole window.
  Canvas canvas_;
  Scaling scaling_ = Scaling::Sharp;
  Scaler scaler_;
  std::unique_ptr<SDL_Surface, SdlDeleter> canvasSurface_;  // canvas_ seen as an SDL surface
  SDL_Surface* windowSurface_ = nullptr;                    // belongs to the window
  bool pushWhole_ = true;  // the window lost its contents (exposed, resized)
  bool soundWanted_ = true;
  std::unique_ptr<Speaker> speaker_;
  double silentFrom_ = 0;
  double soundLinger_ = 3.0;  // when the last tone queued has played
  void CloseSpeakerWhenSilent(double now);

  std::chrono::steady_clock::time_point start_;
  double skipped_ = 0;  // seconds the clock jumped ahead to end pauses after a close
  Frame frame_;
  // The rows of frame_ that changed since the scaler last drew it.
  int changedFrom_ = 0, changedTo_ = INT_MAX;
  RenderMemo memo_;
  ScreenInputs inputs_;
  BlinkPhase phase_;
  bool needPresent_ = true;
  double lastPresent_ = -1.0;
  uint64_t presented_ = 0;

  pacing::InputPacer pacer_;
  pacing::WakePlanner planner_;
  pacing::DirectSink direct_;
  pacing::InputSink* sink_ = &direct_;
  bool dropText_ = false;  // the text event of a key already turned into a keystroke
  VirtualPoint mouseAt_{-1, -1};

  std::filesystem::path captureFolder_;
  std::string baseTitle_;
  double titleResetAt_ = -1.0;
  bool closed_ = false;
  std::optional<Overlay> overlay_;  // drawn over the picture
  double overlayUntil_ = -1;        // when a notice goes, -1 never (the key help)
  PictureHold hold_;
  std::function<void(pc::Pc&, pc::PollKind)> hook_;
};

}  // namespace host::window
