// Notices and the key help box drawn over the picture: inside the picture whatever its size.
#include "host/window/overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "host/keyhelp.h"

namespace {

using host::window::Canvas;
using host::window::Overlay;
using host::window::Rect;

TEST(Overlay, StaysInsideThePictureAtEverySize) {
  const Overlay notice{Overlay::Kind::Notice,
                       {"screen saved as /home/someone/Pictures/korvan/"
                        "korvan-20261225-052959-2.png"}};
  const Overlay help{Overlay::Kind::Box, host::KeyHelpLines(host::kHelpWindow)};
  struct Case {
    int w, h;
    Rect display;
  };
  const Case cases[] = {{1, 1, {0, 0, 1, 1}},
                        {100, 75, {0, 0, 100, 75}},
                        {640, 480, {0, 0, 640, 480}},
                        {1366, 768, {171, 0, 1024, 768}},
                        {1920, 1080, {240, 0, 1440, 1080}}};
  for (const Case& c : cases) {
    for (const Overlay* o : {&notice, &help}) {
      Canvas canvas{c.w, c.h, std::vector<uint32_t>(size_t(c.w) * c.h, 0x123456)};
      const Rect r = host::window::DrawOverlay(*o, c.display, canvas);
      EXPECT_GE(r.x, c.display.x) << c.w;
      EXPECT_GE(r.y, c.display.y) << c.w;
      EXPECT_LE(r.x + r.w, c.display.x + c.display.w) << c.w;
      EXPECT_LE(r.y + r.h, c.display.y + c.display.h) << c.w;
      // Nothing outside the place it reports changed.
      for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
          const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
          if (!inside) {
            ASSERT_EQ(canvas.pixels[size_t(y) * c.w + x], 0x123456u) << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace
