// Linear sRGB to OKLab.
#include "host/pictures/oklab.h"

#include <cmath>

namespace pictures {

namespace {

// The cube root by Newton's steps from a power of two near it: only the basic operations, which
// IEEE arithmetic rounds alike everywhere, so the result does not hang on a platform's libm.
double Cbrt(double x) {
  if (x <= 0) return 0;
  int exponent = 0;
  std::frexp(x, &exponent);
  const int third = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
  double y = std::ldexp(1.0, third);
  for (int step = 0; step < 8; ++step) y -= (y * y * y - x) / (3 * y * y);
  return y;
}

}  // namespace

Lab ToLab(double r, double g, double b) {
  const double l = Cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = Cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = Cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
          static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
          static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

}  // namespace pictures
