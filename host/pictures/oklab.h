// OKLab, the perceptual space the dithering measures colours in, worked out with the basic
// operations only so that every platform gets the same numbers.
#pragma once

namespace pictures {

struct Lab {
  float l = 0, a = 0, b = 0;
};

// Linear sRGB components (0..1) to OKLab.
Lab ToLab(double r, double g, double b);

// The squared distance.
inline float Distance(const Lab& x, const Lab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

}  // namespace pictures
