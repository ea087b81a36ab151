// The converted picture seen: when the program leaves the graphics mode, the window and the
// terminal first keep its last frame on view until that frame has been shown for two seconds
// (a program that switches back to text at once would otherwise show its result for a few
// milliseconds). A key ends the hold early and is not passed on; --fast turns it off. The
// headless host has no hold: its time is virtual and nobody watches.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/pc.h"

namespace host {

class PictureHold {
 public:
  static constexpr double kSeconds = 2.0;

  explicit PictureHold(bool enabled = true) : enabled_(enabled) {}

  // A front end calls this whenever it has put the screen on view (after each present), with
  // the host clock; a graphics frame counts from the first time it was shown.
  void Shown(const pc::VideoState& video, double now);
  // How much longer the last frame must stay when the program leaves the graphics mode now
  // (0: no hold). Only a frame seen in the graphics mode is held.
  double Remaining(double now) const;

  // The whole hold, for front ends: `show` puts the current screen on view (and calls Shown),
  // `waitForKey(seconds)` waits up to that long for input and returns true when a key came
  // (the front end drops it); `now` is the host clock. Returns true when a key ended it.
  bool Run(const std::function<double()>& now, const std::function<void()>& show,
           const std::function<bool(double)>& waitForKey);

  // Whether the switch to `newMode` leaves the graphics mode the machine is in.
  static bool LeavesGraphics(const pc::VideoState& video, uint8_t newMode);

 private:
  bool enabled_;
  bool graphics_ = false;  // the frame last shown was a graphics frame
  uint64_t generation_ = 0;
  double since_ = 0;  // when that frame was first shown
};

}  // namespace host
