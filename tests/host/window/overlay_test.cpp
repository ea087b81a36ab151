// Notices and the key help box drawn over the picture: inside the picture whatever its size.
#include "host/window/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/keyhelp.h"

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
                        {320, 240, {0, 0, 320, 240}},
                        {640, 480, {0, 0, 640, 480}},
                        {800, 600, {0, 0, 800, 600}},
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
      // Every line whole, inside the box's frame (or the notice bar) and clear of its edges.
      const std::vector<Rect> lines = host::window::OverlayLinePlaces(*o, c.display);
      const size_t expected = o->kind == Overlay::Kind::Box ? o->lines.size() : 1u;
      ASSERT_EQ(lines.size(), r.w > 0 && r.h > 0 ? expected : 0u) << c.w;
      for (size_t i = 0; i < lines.size(); ++i) {
        const Rect& t = lines[i];
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", line " +
                     std::to_string(i) + ": " + o->lines[i]);
        if (r.w >= 8) {
          EXPECT_GE(t.w, static_cast<int>(o->lines[i].size())) << "at least a pixel a character";
        }
        EXPECT_GT(t.x, r.x);
        EXPECT_GT(t.y, r.y);
        EXPECT_LT(t.x + t.w, r.x + r.w);
        EXPECT_LE(t.y + t.h, r.y + r.h);
        // Where a character is at least its font's size its pixels are all there: the text
        // colour shows in the place of the line's last character that has any.
        const size_t n = o->lines[i].find_last_not_of(' ');
        if (t.w < static_cast<int>(o->lines[i].size()) * 8 || n == std::string::npos) continue;
        const int cell = t.w / static_cast<int>(o->lines[i].size());
        bool shown = false;
        for (int y = t.y; y < t.y + t.h && !shown; ++y) {
          for (int x = t.x + static_cast<int>(n) * cell; x < t.x + int(n + 1) * cell; ++x) {
            const uint32_t p = canvas.pixels[size_t(y) * c.w + x];
            shown = shown || p == 0xFFFFFFu || p == 0xFFFF55u;
          }
        }
        EXPECT_TRUE(shown) << "last character '" << o->lines[i][n] << "' not drawn";
      }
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
