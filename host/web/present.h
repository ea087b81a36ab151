// What part of the screen a new frame changed, and those pixels as the canvas takes them, so
// that a blinking cursor sends the page one cell, not the whole screen.
#pragma once

#include <cstdint>
#include <vector>

#include "host/render/render.h"

namespace host::web {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Area&) const = default;
};

// The smallest rectangle holding every pixel that differs; all of `now` when the sizes
// differ, empty when nothing does.
Area ChangedArea(const window::Frame& shown, const window::Frame& now);

// The area's pixels as RGBA, row by row.
void AreaRgba(const window::Frame& frame, Area area, std::vector<uint8_t>& rgba);

}  // namespace host::web
