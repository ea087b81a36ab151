// Where a picture goes on the screen: its size in the mode's 5:6 pixels.
#include <algorithm>
#include <cmath>

#include "host/pictures/pictures.h"

namespace pictures {

namespace {

// Screen pixels are 5 wide for 6 high on a 4:3 screen (320 x 200 filling 4 x 3).
constexpr double kWidening = 6.0 / 5.0;

int Round(double value, int most) {
  return std::clamp(static_cast<int>(std::lround(value)), 1, most);
}

}  // namespace

Size FitSize(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const double w = width * kWidening;
  const double h = height;
  const double toScreen = std::min(kScreenWidth / w, kScreenHeight / h);
  double scale = 1.0;
  if (toScreen < 1.0) {
    scale = toScreen;
  } else if (w < kFrameWidth || h < kFrameHeight) {
    scale = std::min(std::max(kFrameWidth / w, kFrameHeight / h), toScreen);
  }
  return {Round(w * scale, kScreenWidth), Round(h * scale, kScreenHeight)};
}

int LoadShrink(int width, int height, int maxShrink) {
  const Size fit = FitSize(width, height);
  int shrink = 1;
  while (shrink * 2 <= maxShrink && int64_t{fit.width} * shrink * 2 <= width &&
         int64_t{fit.height} * shrink * 2 <= height) {
    shrink *= 2;
  }
  return shrink;
}

}  // namespace pictures
