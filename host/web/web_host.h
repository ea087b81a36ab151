// The machine's host in a web page: the screen on a canvas, the keyboard and mouse from the
// page's events, the speaker through Web Audio, and the browser's clock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/picture_hold.h"
#include "host/pacing/pacer.h"
#include "host/pacing/planner.h"
#include "host/pacing/sink.h"
#include "host/render/render.h"
#include "pc/pc.h"

namespace host::web {

// Input from the page, as its event handlers read it; the pacer holds it until it is due.
struct PageInput {
  enum class Kind { Key, Move, Press, Release };
  Kind kind = Kind::Key;
  pc::Keystroke key{};
  bool repeat = false;  // Key: the key held down
  int x = 0, y = 0;     // Move: the mouse driver's virtual units (640 x 200)
  int button = 0;       // Press, Release: 0 left, 1 right, 2 middle
};

// The program runs on the page's thread. While it only waits, Poll rests: the program's stack
// is put aside (ASYNCIFY) and the browser has the thread until input comes or time is due, so
// the tab stays idle. A program that is busy between its polls gets the thread back to the
// browser now and then, so the page still paints and takes events.
class WebHost final : public pc::Host {
 public:
  WebHost();

  double Seconds() override;
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override;
  // Leaving the graphics mode: the last frame stays until it has been seen (PictureHold).
  void ModeChanging(pc::Pc& machine, uint8_t mode) override;

  // From the page's event handlers, which run while the program rests.
  void Post(const PageInput& input);
  // Opens or closes the key help (the next key closes it and goes no further).
  void SetHelp(bool shown);
  bool HelpShown() const { return pacer_.HelpShown(); }
  // Ends the run at its next poll with host::Stop{status} (the page starts another run).
  void RequestStop(int status);
  // Shows the screen as it is now (the run has ended).
  void ShowNow(pc::Pc& machine);

  // A search of the program's in a folder (the file dialog reading its lists).
  void Searched(char drive, const std::string& folder);
  // The folder the program's lists show: the last it searched since the screen's mode last
  // changed; empty before the first search and once the lists are left.
  std::string ListedFolder() const { return listed_.any ? listed_.folder : std::string(); }
  // Files were added to the listed folder: it is to be read again, by the program's own action
  // of choosing its drive in the drives list, done as a hand would (a double click on the
  // drive's line). Only while the user has done nothing since the lists were read, so that
  // nothing of theirs is lost, with the drives list's highlight on that drive or on the first
  // (where the dialog starts it), and only when the program idles with no input pending and no
  // button down; the user's input meanwhile waits until the hand is done. page::Relisted
  // tells whether it was done.
  void RequestRelist();

  // For tests and measurements.
  uint64_t FramesPresented() const { return presented_; }

 private:
  void UpdateScreen(pc::Pc& machine, bool force);
  // Sends the page what changed since the last present (`whole`: everything).
  void Present(pc::Pc& machine, bool whole);
  // The cursor's place, shape and colour to the page when they changed.
  void UpdateCursor(pc::Pc& machine);
  // What the screen needs next: a frame held back, blinking characters.
  std::optional<double> ScreenDeadline(double now) const;
  // Rests up to `seconds` for a key; true when one came (it is dropped).
  bool WaitForHoldKey(pc::Pc& machine, double seconds);
  void StopWhenAsked() const;
  // At a poll that found nothing: starts the hand's double click when the moment is safe, or
  // ends the re-list. True when input went into the pacer.
  bool StepRelist(pc::Pc& machine, pc::PollKind kind);
  void EndRelist(bool done);

  double start_ = 0;
  pacing::InputPacer pacer_;
  pacing::WakePlanner planner_;
  pacing::DirectSink sink_;
  std::optional<int> stop_;

  // The user's keys and button presses so far, and when the last came.
  uint64_t acts_ = 0;
  double lastAct_ = -1;
  struct Listed {
    bool any = false;
    char drive = 0;
    std::string folder;
    uint64_t acts = 0;  // acts_ when it was read
  };
  Listed listed_;
  enum class Relist { None, Waiting, Acting };
  Relist relist_ = Relist::None;
  double relistUntil_ = 0;
  bool relistAgain_ = false;          // asked again while the hand acted
  bool relistRead_ = false;           // the folder was read again since the hand acted
  std::vector<PageInput> heldInput_;  // the user's input while the hand acts
  PictureHold hold_;

  window::Frame frame_;
  window::Frame presentedFrame_;  // what the page's canvas holds
  window::RenderMemo memo_;
  window::ScreenInputs shown_;
  window::BlinkPhase phase_;
  std::optional<window::CursorBox> cursor_;  // what the page shows
  bool cursorSent_ = false;
  // When the program last took input or changed the screen: it may still be on its way to
  // its next wait, so rests stay short a while.
  double lastActivity_ = 0;
  uint64_t activityGeneration_ = 0;
  std::vector<uint8_t> rgba_;
  std::string text_;
  bool textGraphics_ = false;
  bool needPresent_ = true;
  bool heldBack_ = false;  // a change came too soon after the last frame to be shown
  uint64_t renderedGeneration_ = 0;
  double lastPresent_ = -1;
  double lastRest_ = 0;
  uint64_t presented_ = 0;
};

}  // namespace host::web

namespace host::web {

// The text screen's 25 rows as the page reads them: UTF-8, each ended by a line break.
std::string TextRows(pc::Pc& machine);

// Shows the key help on the page, or hides it; the picture's keys first while it is shown.
void ShowHelpText(bool shown, bool picture = false);

}  // namespace host::web
