// Pictures the picture core's tests are made from: RGBA, 8 bits a component, rows top to bottom.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace picturetest {

using Rgba = std::vector<uint8_t>;

inline Rgba Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Rgba out;
  for (int i = 0; i < width * height; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

inline Rgba Noise(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  Rgba out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random() & 0xFF);
  }
  return out;
}

// A smooth picture with many colours: red across, green down, blue by the sum.
inline Rgba Gradient(int width, int height) {
  Rgba out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.insert(out.end(), {static_cast<uint8_t>(x * 255 / std::max(width - 1, 1)),
                             static_cast<uint8_t>(y * 255 / std::max(height - 1, 1)),
                             static_cast<uint8_t>((x + y) * 255 / (width + height)), 255});
    }
  }
  return out;
}

// A picture of integer arithmetic only, so that the web page's tests make the very same pixels
// in script: ramps of red across, green down and blue along the diagonal, with a fine pattern
// over them like a photo's grain.
inline Rgba Ramps(int width, int height) {
  Rgba out;
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int grain = (x * 7 + y * 13) % 17 - 8;
      out.insert(out.end(),
                 {clamp(x * 255 / (width - 1) + grain), clamp(y * 255 / (height - 1) - grain),
                  clamp((x + y) * 255 / (width + height - 2) + grain / 2), 255});
    }
  }
  return out;
}

}  // namespace picturetest
