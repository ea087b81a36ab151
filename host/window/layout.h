// Where the screen goes in the window, and where a window point is on the emulated screen.
#pragma once

#include "host/core/host.h"

namespace host::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// A PC monitor is 4:3 whatever the mode; 640 x 480 is its picture at factor 1.
inline constexpr int kAspectWidth = 640, kAspectHeight = 480;

// The picture's place in an output of the given size, centred: with integer scaling the largest
// whole multiple of 640 x 480 that fits (in an output smaller than that, the largest 4:3
// rectangle); with sharp and smooth scaling the largest 4:3 rectangle.
Rect DisplayRect(int outputWidth, int outputHeight, Scaling scaling = Scaling::Integer);

// The largest whole factor of 640 x 480 that fits the given area (at least 1).
int FittingScale(int areaWidth, int areaHeight);

// A point of the output (pixels) to the mouse driver's virtual screen (640 x 200), clamped to
// the picture so that a click on the border acts at the nearest edge.
struct VirtualPoint {
  int x = 0, y = 0;
  bool operator==(const VirtualPoint&) const = default;
};
VirtualPoint ToVirtual(const Rect& display, int outputX, int outputY);

}  // namespace host::window
