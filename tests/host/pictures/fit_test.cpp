// Where a picture goes on the screen: its fitted size and the shrink a decoder may load it at.
#include <gtest/gtest.h>

#include "host/pictures/pictures.h"

namespace {

using pictures::Size;

TEST(PhotoFit, KeepsTheShapeOnAFourByThreeScreen) {
  struct Case {
    int width, height;
    Size want;
  };
  const Case cases[] = {
      {4000, 3000, {320, 200}},                            // a 4:3 photo fills the screen
      {3000, 4000, {180, 200}},                            // upright: as high as the screen
      {8000, 6000, {320, 200}}, {1920, 1080, {320, 150}},  // 16:9
      {100, 100, {120, 100}},  // fits already: one source row per screen row
      {60, 54, {72, 54}},      // just covers the frame
      {20, 20, {71, 59}},      // smaller than the frame: enlarged to cover it
      {40, 10, {259, 54}},      {10, 40, {60, 200}},  // enlarged, but no higher than the screen
      {2000, 10, {320, 1}},                           // a strip shrinks to the screen's width
      {1, 1, {71, 59}},         {0, 10, {0, 0}},          {10, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures::FitSize(c.width, c.height), c.want) << c.width << " x " << c.height;
  }
}

TEST(PhotoFit, LoadShrinkLeavesAtLeastTheFittedSize) {
  struct Case {
    int width, height, most, want;
  };
  const Case cases[] = {
      {.width = 4000, .height = 3000, .most = 8, .want = 8},
      {.width = 8000, .height = 6000, .most = 8, .want = 8},
      {.width = 2000, .height = 1500, .most = 8, .want = 4},
      {.width = 640, .height = 400, .most = 8, .want = 2},
      {.width = 1280, .height = 800, .most = 8, .want = 4},
      {.width = 4000, .height = 3000, .most = 1, .want = 1},
      {.width = 50, .height = 50, .most = 8, .want = 1},
      {.width = 2000, .height = 10, .most = 8, .want = 4},
      {.width = 300, .height = 200, .most = 8, .want = 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures::LoadShrink(c.width, c.height, c.most), c.want)
        << c.width << " x " << c.height;
  }
}
}  // namespace
