// Photos for the studio's tests: PNG and JPEG files read whole into RGBA, and pictures drawn
// in the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/studio/studio.h"

namespace studio {
// Boxes in failures as x,y (width x height).
inline void PrintTo(const Box& b, std::ostream* out) {
  *out << b.x << "," << b.y << " (" << b.width << " x " << b.height << ")";
}
}  // namespace studio

namespace studiotest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  studio::Photo View() const { return {rgba, width, height}; }
};

// A PNG or JPEG file by its extension; an empty picture when it cannot be read.
Picture Read(const std::filesystem::path& file);
// A picture of one colour.
Picture Plain(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// The picture shrunk to `scale` (under 1) of its size, each pixel the mean of those it covers.
Picture Shrunk(const Picture& picture, double scale);
// `picture` laid onto `onto` with its top-left corner at (x, y); it must fit.
void Lay(Picture& onto, const Picture& picture, int x, int y);

}  // namespace studiotest
