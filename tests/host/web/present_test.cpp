// The part of the screen a new frame changed: what the page is sent.
#include "host/web/present.h"

#include <gtest/gtest.h>

namespace {

using host::web::Area;
using host::web::AreaRgba;
using host::web::ChangedArea;
using host::window::Frame;

Frame Blank(int width, int height) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0)};
}

void Set(Frame& f, int x, int y, uint8_t v) {
  f.rgb[(static_cast<size_t>(y) * f.width + x) * 3 + 1] = v;
}

TEST(WebPresent, TheChangedAreaHoldsEveryChangedPixelAndNoMore) {
  const Frame before = Blank(720, 400);
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pixels;
    Area area;
  } cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{5, 7}}, {5, 7, 1, 1}},
      {"the corners of a cursor cell", {{360, 192}, {368, 207}}, {360, 192, 9, 16}},
      {"far apart", {{0, 399}, {719, 0}}, {0, 0, 720, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Frame after = before;
    for (auto [x, y] : c.pixels) Set(after, x, y, 200);
    EXPECT_EQ(ChangedArea(before, after), c.area);
  }
  EXPECT_EQ(ChangedArea(Blank(720, 400), Blank(320, 200)), (Area{0, 0, 320, 200}))
      << "a new mode sends the whole screen";
}

TEST(WebPresent, TheAreaGoesOutAsOpaqueRgbaRowByRow) {
  Frame f = Blank(4, 3);
  Set(f, 1, 1, 10);
  Set(f, 2, 2, 20);
  std::vector<uint8_t> rgba;
  AreaRgba(f, {1, 1, 2, 2}, rgba);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 10, 0, 255, 0, 0, 0, 255,  //
                                        0, 0, 0, 255, 0, 20, 0, 255}));
}

}  // namespace
