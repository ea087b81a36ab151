// OKLab, the perceptual space the dithering measures colours in, worked out with the basic
// operations only, which IEEE arithmetic rounds alike everywhere: every platform (the host's and
// the web page's) gets the same numbers, whatever its libm.
#pragma once

#include <cstdint>
#include <cstring>

namespace pictures {

struct Lab {
  float l = 0, a = 0, b = 0;
};

// A float's bits and back, as std::bit_cast does (which the web page's library lacks).
inline uint32_t BitsOf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float FloatOf(uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The cube root by Halley's steps from a first guess read off the bits (a third of the
// exponent): two steps reach the float's own precision.
inline float Cbrt(float x) {
  float y = FloatOf(BitsOf(x) / 3 + 0x2A5137A0u);
  for (int step = 0; step < 2; ++step) {
    const float cube = y * y * y;
    y = y * (cube + 2 * x) / (2 * cube + x);
  }
  return x > 0 ? y : 0;
}

// Linear sRGB components (0..1) to OKLab.
inline Lab ToLab(float r, float g, float b) {
  const float l = Cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = Cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = Cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

}  // namespace pictures
