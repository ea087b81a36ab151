// When a front end wakes the program, the same in every front end. A poll that found nothing
// may rest (the front end waits for its device) only while the program is merely waiting: it
// came back soon after its last poll and drew nothing since, so a loop that draws between its
// key polls (the colour conversion reads the keyboard once a pixel) is never slowed. A rest ends
// at the first of:
// - kLongestRest: the user's input ends a rest at once, so this only bounds the wake-ups of a
//   program waiting for nothing but input;
// - the next timer tick, for a program that read the timer since the last rest or pauses: it
//   can see something new only then, and what the screen needs before (a blink, a frame) is
//   shown on that wake-up, at most a tick late;
// - otherwise what the screen needs: a frame held back, a blink, a notice to take away;
// - held input that waits on time (see InputPacer::Due) and the front end's own deadlines.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/pc.h"

namespace host::pacing {

inline constexpr double kLongestRest = 1.0;
// A program that comes back to poll sooner than this after its last poll is only waiting.
inline constexpr double kWaitingGap = 0.002;
// Wakes for a timer tick come this much after it, clear of rounding.
inline constexpr double kTickMargin = 0.0005;
// How far the clock jumps when a stop lets a pause run out: longer than any pause the program
// makes (a few seconds), short enough to leave its clock near the time of day.
inline constexpr double kPauseSkip = 60;
inline constexpr double kFrameInterval = 1.0 / 60;

class WakePlanner {
 public:
  // At the start of every poll: whether the program is only waiting.
  bool Waiting(double now, uint64_t generation, pc::PollKind kind);
  // At the end of every poll.
  void Returned(double now) { lastReturn_ = now; }
  // Until when a poll that found nothing may rest. `screen` is the first thing the screen
  // needs, `input` what held input needs (with the front end's own deadlines). A new rest
  // begins: the timer must be read again to count.
  double RestUntil(double now, pc::PollKind kind, std::optional<double> screen,
                   std::optional<double> input);

 private:
  bool timerWatched_ = false;
  double lastReturn_ = -1;
  uint64_t lastGeneration_ = 0;
};

// The next timer tick after `now`.
double NextTick(double now);

// A poll after the user stopped the run (closed the window, sent a stop signal): a pause runs
// out at once, so the program can finish its last steps (after "Done." it still tidies up), and
// the seconds the clock must jump are returned; any other wait ends the run with Stop{status}.
double CutShort(pc::PollKind kind, int status);

// Screen frames, at most one an interval; a frame that was slow to draw waits twice its own
// time, so a busy program keeps most of the time even when a picture is slow to render.
class FrameClock {
 public:
  bool Due(double now) const { return now >= next_; }
  double Next() const { return next_; }
  // A frame was drawn from `start` to `end`.
  void Drawn(double start, double end, double interval = kFrameInterval);
  // The next frame may come at once (after a resize, for the picture hold).
  void Now() { next_ = 0; }

 private:
  double next_ = 0;
};

}  // namespace host::pacing
