// Notice bars and boxes of text in the window's font, drawn into its pixels.
#include "host/window/overlay.h"

#include <algorithm>

#include "host/window/font9x16.h"

namespace host::window {
namespace {

constexpr uint32_t kBoxBackground = 0x0000AA, kBoxFrame = 0xAAAAAA, kBoxText = 0xFFFFFF;
constexpr uint32_t kTitleText = 0xFFFF55;
constexpr uint32_t kNoticeBackground = 0x202020, kNoticeText = 0xFFFFFF;
constexpr int kGlyphW = kVgaGlyphWidth, kGlyphH = 16;

// Fills the part of `r` inside `clip` and the canvas.
void Fill(Canvas& c, const Rect& r, uint32_t colour, const Rect& clip) {
  const int x0 = std::max({r.x, clip.x, 0}), y0 = std::max({r.y, clip.y, 0});
  const int x1 = std::min({r.x + r.w, clip.x + clip.w, c.width});
  const int y1 = std::min({r.y + r.h, clip.y + clip.h, c.height});
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    std::fill(&c.pixels[size_t(y) * c.width + x0], &c.pixels[size_t(y) * c.width + x1], colour);
  }
}

void Fill(Canvas& c, const Rect& r, uint32_t colour) {
  Fill(c, r, colour, r);
}

// Text in the window's font, cut off at the edges of `clip`.
void Text(Canvas& c, int x, int y, int scale, const std::string& text, uint32_t colour,
          const Rect& clip) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = kFont9x16[static_cast<uint8_t>(text[i])];
    for (int gy = 0; gy < kGlyphH; ++gy) {
      for (int gx = 0; gx < kGlyphW; ++gx) {
        if ((glyph[gy] & (1u << (kGlyphW - 1 - gx))) == 0) continue;
        Fill(c, {x + (static_cast<int>(i) * kGlyphW + gx) * scale, y + gy * scale, scale, scale},
             colour, clip);
      }
    }
  }
}

Rect Intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Rect DrawOverlay(const Overlay& overlay, const Rect& display, Canvas& canvas) {
  if (overlay.lines.empty() || display.w <= 0 || display.h <= 0) return {};
  size_t longest = 1;
  for (const auto& line : overlay.lines) longest = std::max(longest, line.size());
  const int rows = static_cast<int>(overlay.lines.size());
  // The largest whole factor at which the text fits in the picture, at most the one that makes
  // it as big as the PC's own text (80 columns across the picture).
  const int fitW = display.w / (static_cast<int>(longest + 2) * kGlyphW);
  const int fitH = display.h / ((rows + 2) * kGlyphH);
  const int natural = std::max(1, display.h / (25 * kGlyphH) + (display.h % 400 >= 200 ? 1 : 0));
  const int scale = std::max(1, std::min({fitW, fitH, natural}));
  const int cellW = kGlyphW * scale, cellH = kGlyphH * scale;
  if (overlay.kind == Overlay::Kind::Notice) {
    const int w = std::min(display.w, static_cast<int>(longest + 2) * cellW);
    const Rect bar = Intersect(
        {display.x + (display.w - w) / 2, display.y + display.h - cellH * 2, w, cellH * 2},
        display);
    if (bar.w <= 0) return {};
    Fill(canvas, bar, kNoticeBackground);
    Text(canvas, bar.x + cellW, bar.y + cellH / 2, scale, overlay.lines.front(), kNoticeText, bar);
    return bar;
  }
  const int w = std::min(display.w, static_cast<int>(longest + 4) * cellW);
  const int h = std::min(display.h, (rows + 2) * cellH);
  const Rect box =
      Intersect({display.x + (display.w - w) / 2, display.y + (display.h - h) / 2, w, h}, display);
  if (box.w <= 0) return {};
  Fill(canvas, box, kBoxFrame);
  const int line = std::max(1, scale);
  Fill(canvas, {box.x + line, box.y + line, box.w - 2 * line, box.h - 2 * line}, kBoxBackground);
  for (int r = 0; r < rows; ++r) {
    Text(canvas, box.x + 2 * cellW, box.y + (r + 1) * cellH, scale, overlay.lines[r],
         r == 0 ? kTitleText : kBoxText, box);
  }
  return box;
}

}  // namespace host::window
