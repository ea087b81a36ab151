// Scaling of the picture and mapping of mouse positions.
#include "host/window/layout.h"

#include <algorithm>
#include <cstdint>

#include "pc/mouse.h"

namespace host::window {

int FittingScale(int areaWidth, int areaHeight) {
  return std::max(1, std::min(areaWidth / kAspectWidth, areaHeight / kAspectHeight));
}

Rect DisplayRect(int outputWidth, int outputHeight, Scaling scaling) {
  int w = 0, h = 0;
  if (scaling == Scaling::Integer && outputWidth >= kAspectWidth && outputHeight >= kAspectHeight) {
    const int k = FittingScale(outputWidth, outputHeight);
    w = kAspectWidth * k;
    h = kAspectHeight * k;
  } else {
    w = std::min(outputWidth, static_cast<int>(int64_t{outputHeight} * 4 / 3));
    h = static_cast<int>(int64_t{w} * 3 / 4);
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

VirtualPoint ToVirtual(const Rect& display, int outputX, int outputY) {
  const int x = std::clamp(outputX - display.x, 0, display.w - 1);
  const int y = std::clamp(outputY - display.y, 0, display.h - 1);
  return {static_cast<int>(int64_t{x} * pc::kMouseWidth / display.w),
          static_cast<int>(int64_t{y} * pc::kMouseHeight / display.h)};
}

}  // namespace host::window
