// How long the last graphics frame stays, and the loop that keeps it.
#include "host/core/picture_hold.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t kGraphicsMode = 0x13;
}

void PictureHold::Shown(const pc::VideoState& video, double now) {
  const bool graphics = video.mode == kGraphicsMode;
  if (graphics && (!graphics_ || video.generation != generation_)) since_ = now;
  graphics_ = graphics;
  generation_ = video.generation;
}

double PictureHold::Remaining(double now) const {
  if (!enabled_ || !graphics_) return 0;
  return std::max(0.0, since_ + kSeconds - now);
}

bool PictureHold::Run(const std::function<double()>& now, const std::function<void()>& show,
                      const std::function<bool(double)>& waitForKey) {
  if (!enabled_) return false;
  show();
  for (double left = Remaining(now()); left > 0; left = Remaining(now())) {
    if (waitForKey(left)) return true;
    show();
  }
  return false;
}

bool PictureHold::LeavesGraphics(const pc::VideoState& video, uint8_t newMode) {
  return video.mode == kGraphicsMode && (newMode & 0x7F) != kGraphicsMode;
}

}  // namespace host
