// The user's input on its way to the program, the same in every front end. The front end reads
// its device and tells the pacer what the user did, in order; the pacer hands it over when the
// program polls:
// - keys go into the BIOS queue as it has room; a key held down (auto-repeat) is dropped when the
//   queue is full, as a PC drops it, so that letting go stops at once;
// - F1 opens the key help, and the next key closes it; neither reaches the program;
// - button changes go in at least kButtonSpacing apart, as a hand makes them, and each waits until
//   the program has seen the last one (a status request since, or the last press taken), at most
//   kPressSeenLimit: a quick tap is never lost to a program that only looks at the buttons held
//   down, and a double click's second press follows in time; keys pass a change that waits;
// - of several moves in a row only the last counts.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "host/pacing/sink.h"
#include "pc/pc.h"

namespace host::pacing {

inline constexpr double kButtonSpacing = 0.03;
inline constexpr double kPressSeenLimit = 0.5;
inline constexpr uint8_t kHelpScan = 0x3B;  // F1

// What a key the user pressed was for.
enum class KeyUse { Program, HelpOpened, HelpClosed };

class InputPacer {
 public:
  // A key for the program, unless it opens or closes the key help.
  KeyUse Key(pc::Keystroke key, bool repeat = false);
  bool HelpShown() const { return helpShown_; }
  void OpenHelp() { helpShown_ = true; }
  // True when the help was shown (the key that closes it does nothing else).
  bool CloseHelp();

  // The mouse, in the driver's units (640 x 200). A press of a button already down and a
  // release of one that is up are ignored; button -1 releases every button down (a terminal's
  // report that names none, a window that lost the focus).
  void Move(int x, int y);
  void Press(int button);
  void Release(int button);

  // Hands what is due to `sink`; true when anything went in.
  bool Deliver(pc::Pc& machine, InputSink& sink, double now);
  // While input waits on time: when it is next worth a look (the program must poll again to see
  // a press before its release can go in).
  std::optional<double> Due(double now) const;
  bool Pending() const { return !queue_.empty(); }
  // Whether a button is down as the user left it.
  bool ButtonsDown() const { return down_ != 0; }
  // Takes the first key waiting, for a front end whose queue is its only view of the keyboard
  // (the page, in the picture hold, where a key only ends the wait).
  bool TakeKey();

 private:
  struct Input {
    enum class Kind { Key, Move, Press, Release };
    Kind kind = Kind::Key;
    pc::Keystroke key{};
    bool repeat = false;
    int x = 0, y = 0, button = 0;
  };
  // Whether a button change must wait: for its spacing, or until the program has seen the
  // last one.
  bool ButtonWaits(pc::Pc& machine, double now) const;
  // False when the input must wait.
  bool HandOverMouse(pc::Pc& machine, InputSink& sink, const Input& in, double now);

  std::deque<Input> queue_;
  bool helpShown_ = false;
  int down_ = 0;  // the buttons down as the user left them
  double nextButtonAt_ = 0;
  double changedAt_ = -1;             // when a button last changed
  int pressedButton_ = 0;             // the button of the last press handed over
  uint64_t statusReadsAtButton_ = 0;  // the driver's status reads when a button last changed
};

}  // namespace host::pacing
