// How the terminal's input reaches the program: keys into the BIOS queue as it has room, the
// key help's toggle, mouse reports as the driver's moves, presses and releases, paced so that
// the program sees every click.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "host/terminal/input.h"
#include "pc/pc.h"

namespace host::terminal {

class InputPolicy {
 public:
  struct Hooks {
    std::function<double()> seconds;
    // An answer of the terminal about itself.
    std::function<void(const TerminalReply&)> learn;
    // The cells the machine's screen covers now, columns and rows from the top-left one.
    std::function<std::pair<int, int>(pc::Pc&)> area;
  };
  explicit InputPolicy(Hooks hooks) : hooks_(std::move(hooks)) {}
  // Mouse reports reach the program only when the run has the mouse.
  void UseMouse(bool mouse) { mouse_ = mouse; }

  // Hands the event held back and what the decoder has to the machine (`quiet`: no byte came
  // for a while, so an unfinished sequence is a lone Esc); true when any input went in or the
  // help opened or closed.
  bool Deliver(pc::Pc& pc, InputDecoder& decoder, bool quiet);
  // A mouse report as the driver's event, in the machine's screen.
  void DeliverMouse(pc::Pc& pc, const MouseEvent& m);

  bool HelpShown() const { return helpShown_; }
  bool Holding() const { return held_.has_value(); }
  // While a press or release is held back: when it may go in at the earliest.
  std::optional<double> ButtonDue(double now) const;

 private:
  bool mouse_ = false;
  Hooks hooks_;
  std::optional<InputEvent> held_;
  bool helpShown_ = false;
  double nextButtonAt_ = 0;
  double pressedAt_ = -1;
  int pressedButton_ = 0;             // the button of the last press handed over
  uint64_t statusReadsAtButton_ = 0;  // the driver's status reads when a button last changed
  // Whether a button went down inside the screen, so its release belongs to the program.
  std::array<bool, 3> pressed_{};
};

}  // namespace host::terminal
