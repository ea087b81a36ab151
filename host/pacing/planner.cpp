// Planning the front ends' rests.
#include "host/pacing/planner.h"

#include <algorithm>
#include <cmath>

#include "host/core/host.h"

namespace host::pacing {

bool WakePlanner::Waiting(double now, uint64_t generation, pc::PollKind kind) {
  if (kind == pc::PollKind::Timer) timerWatched_ = true;
  const bool waiting =
      lastReturn_ >= 0 && now - lastReturn_ < kWaitingGap && generation == lastGeneration_;
  lastGeneration_ = generation;
  return waiting;
}

double WakePlanner::RestUntil(double now, pc::PollKind kind, std::optional<double> screen,
                              std::optional<double> input) {
  double until = now + kLongestRest;
  if (timerWatched_ || kind == pc::PollKind::Pause) {
    until = std::min(until, NextTick(now) + kTickMargin);
  } else if (screen) {
    until = std::min(until, *screen);
  }
  if (input) until = std::min(until, *input);
  timerWatched_ = false;
  return until;
}

double NextTick(double now) {
  return (std::floor(now * pc::kTicksPerSecond) + 1) / pc::kTicksPerSecond;
}

double CutShort(pc::PollKind kind, int status) {
  if (kind != pc::PollKind::Pause) throw Stop{status};
  return kPauseSkip;
}

void FrameClock::Drawn(double start, double end, double interval) {
  next_ = end + std::max(interval, 2 * (end - start));
}

}  // namespace host::pacing
