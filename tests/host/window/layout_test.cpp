// Scaling the picture into the window, and window points back to mouse positions.
#include <gtest/gtest.h>

#include <vector>

#include "host/window/layout.h"

namespace {

using host::window::DisplayRect;
using host::window::Rect;
using host::window::ToVirtual;
using host::window::VirtualPoint;

TEST(Layout, PictureKeepsFourToThreeAtWholeFactorsWhenTheyFit) {
  struct Case {
    int w, h;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
      {1279, 960, {319, 240, 640, 480}},   // one pixel short of factor 2: factor 1, centred
      {1920, 1080, {320, 60, 1280, 960}},  // a wide screen: bars left and right
      {800, 1200, {80, 360, 640, 480}},    // a tall window: bars above and below
      {2560, 1440, {320, 0, 1920, 1440}}, {3840, 2160, {640, 120, 2560, 1920}},
      {500, 480, {0, 52, 500, 375}},  // smaller than factor 1: the largest 4:3 that fits
      {1000, 300, {300, 0, 400, 300}},    {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const Rect r = DisplayRect(c.w, c.h);
    EXPECT_EQ(r, c.expected) << c.w << " x " << c.h << " gave " << r.x << "," << r.y << " " << r.w
                             << " x " << r.h;
  }
}

TEST(Layout, SharpAndSmoothScalingFillTheOutputAtFourToThree) {
  struct Case {
    int w, h;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {1366, 768, {171, 0, 1024, 768}},  // a laptop screen in full screen: 75% of it
      {1280, 900, {40, 0, 1200, 900}},   // 94%; whole factors would use 27%
      {1279, 960, {0, 0, 1279, 959}},   {1920, 1080, {240, 0, 1440, 1080}},
      {640, 480, {0, 0, 640, 480}},     {500, 480, {0, 52, 500, 375}},
      {800, 1200, {0, 300, 800, 600}},  {1, 1, {0, 0, 1, 1}},
  };
  for (const auto scaling : {host::Scaling::Sharp, host::Scaling::Smooth}) {
    for (const auto& c : cases) {
      const Rect r = DisplayRect(c.w, c.h, scaling);
      EXPECT_EQ(r, c.expected) << c.w << " x " << c.h << " gave " << r.x << "," << r.y << " " << r.w
                               << " x " << r.h;
    }
  }
}

TEST(Layout, WindowPointsMapToTheDriversVirtualScreen) {
  struct Case {
    Rect display;
    int x, y;
    VirtualPoint expected;
  };
  const Rect one{0, 0, 640, 480}, two{320, 60, 1280, 960};
  const std::vector<Case> cases = {
      {one, 0, 0, {0, 0}},
      {one, 639, 479, {639, 199}},
      {one, 320, 240, {320, 100}},
      // The middle of text cell (row 13, column 41), 2.4 window lines a virtual line.
      {one, 324, 239, {324, 99}},
      {two, 320, 60, {0, 0}},
      {two, 320 + 1279, 60 + 959, {639, 199}},
      {two, 320 + 16, 60 + 48, {8, 10}},
      // The bars around the picture act as its nearest edge.
      {two, 0, 0, {0, 0}},
      {two, 1919, 1079, {639, 199}},
      {two, 100, 500, {0, 91}},
  };
  for (const auto& c : cases) {
    const VirtualPoint p = ToVirtual(c.display, c.x, c.y);
    EXPECT_EQ(p, c.expected) << "(" << c.x << ", " << c.y << ") gave (" << p.x << ", " << p.y
                             << ")";
  }
}

}  // namespace
