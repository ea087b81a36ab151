// Placing a picture on the screen and choosing its colours by the mode asked for.
#include <algorithm>

#include "gamecolours/gamecolours.h"
#include "host/pictures/convert.h"

namespace pictures {

namespace {

Placement Place(int width, int height) {
  Placement p;
  const int left = (kScreenWidth - width) / 2;
  const int top = (kScreenHeight - height) / 2;
  p.left = std::max(left, 0);
  p.top = std::max(top, 0);
  p.sourceX = p.left - left;
  p.sourceY = p.top - top;
  p.width = std::min(width, kScreenWidth);
  p.height = std::min(height, kScreenHeight);
  return p;
}

}  // namespace

std::vector<uint8_t> Indexed::Screen() const {
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, static_cast<uint8_t>(background));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      screen[static_cast<size_t>(top + y) * kScreenWidth + left + x] =
          pixels[static_cast<size_t>(y) * width + x];
    }
  }
  return screen;
}

Indexed Convert(std::span<const uint8_t> rgba, int width, int height, Mode mode) {
  Indexed out;
  out.background = mode == Mode::Game ? gamecolours::kBackground : 0;
  if (width <= 0 || height <= 0 ||
      rgba.size() / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
    return out;
  }
  const Placement at = Place(width, height);
  out.left = at.left;
  out.top = at.top;
  out.width = at.width;
  out.height = at.height;
  out.pixels.assign(static_cast<size_t>(at.width) * at.height, 0);
  const Source source{rgba, width, at};
  if (mode == Mode::Game) {
    DitherToGame(source, out);
  } else {
    QuantiseOwn(source, out);
  }
  return out;
}

}  // namespace pictures
