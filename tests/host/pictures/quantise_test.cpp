// The picture's own colours: few kept exactly, many cut down to 255 that stay close.
#include <gtest/gtest.h>

#include <set>

#include "host/pictures/pictures.h"
#include "tests/host/pictures/rgba.h"

namespace {

using pictures::Indexed;
using pictures::Mode;
using namespace picturetest;

TEST(PhotoOwnColours, FewColoursAreKeptExactlyAndIndexZeroIsOnlyTheBackground) {
  Rgba rgba = Solid(40, 30, 0, 0, 0);  // black, which must not take index 0
  for (int y = 10; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * 40 + x) * 4];
      p[0] = 252, p[1] = 128, p[2] = static_cast<uint8_t>(x * 4);
    }
  }
  const Indexed picture = pictures::Convert(rgba, 40, 30, Mode::Own);
  EXPECT_EQ(picture.background, 0);
  EXPECT_EQ(picture.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const uint8_t index = picture.pixels[static_cast<size_t>(y) * 40 + x];
      ASSERT_NE(index, 0);
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * 40 + x) * 4];
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(picture.palette[index][c], (p[c] * 63 + 127) / 255) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(picture.Screen()[0], 0);
}

TEST(PhotoOwnColours, ManyColoursGetAllEntriesAndStayClose) {
  const Rgba rgba = Gradient(300, 200);
  const Indexed picture = pictures::Convert(rgba, 300, 200, Mode::Own);
  std::set<int> used(picture.pixels.begin(), picture.pixels.end());
  EXPECT_EQ(used.count(0), 0u);
  EXPECT_GE(used.size(), 250u);
  int worst = 0;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const auto& c = picture.palette[picture.pixels[i]];
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(c[k] - rgba[i * 4 + k] * 63 / 255));
  }
  EXPECT_LE(worst, 8);
  EXPECT_EQ(picture.pixels, pictures::Convert(rgba, 300, 200, Mode::Own).pixels);
}
}  // namespace
