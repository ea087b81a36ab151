// Notice bars and boxes of text in the window's font, drawn into its pixels.
#include "host/window/overlay.h"

#include <algorithm>
#include <cstdint>

#include "host/render/fonts.h"

namespace host::window {
namespace {

constexpr uint32_t kBoxBackground = 0x0000AA, kBoxFrame = 0xAAAAAA, kBoxText = 0xFFFFFF;
constexpr uint32_t kTitleText = 0xFFFF55;
constexpr uint32_t kNoticeBackground = 0x202020, kNoticeText = 0xFFFFFF;
// The lettering of an overlay: a font and the step from its pixels to the output's, num / den
// output pixels a font pixel (a whole factor, or a shrink when even the 8 x 16 font does not
// fit), and the margins around the text in character cells.
struct Lettering {
  TextFont font = TextFont::Vga9x16;
  int num = 1, den = 1;
  int marginX = 2;  // cells left and right of the text
  // Font pixels to output pixels, rounded down.
  int Out(int fontPixels) const { return static_cast<int>(int64_t(fontPixels) * num / den); }
};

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

// Text in the lettering's font with its top left corner at (x, y), cut off at the edges of
// `clip`: each output pixel shows the font pixel it falls on.
void Text(Canvas& c, int x, int y, const Lettering& l, const std::string& text, uint32_t colour,
          const Rect& clip) {
  const int gw = GlyphWidth(l.font);
  const int w = l.Out(static_cast<int>(text.size()) * gw), h = l.Out(kGlyphHeight);
  const int x0 = std::max({x, clip.x, 0}), y0 = std::max({y, clip.y, 0});
  const int x1 = std::min({x + w, clip.x + clip.w, c.width});
  const int y1 = std::min({y + h, clip.y + clip.h, c.height});
  for (int oy = y0; oy < y1; ++oy) {
    const int gy = static_cast<int>(int64_t(oy - y) * l.den / l.num);
    for (int ox = x0; ox < x1; ++ox) {
      const int fx = static_cast<int>(int64_t(ox - x) * l.den / l.num);
      const auto ch = static_cast<uint8_t>(text[static_cast<size_t>(fx / gw)]);
      if (GlyphPixel(l.font, ch, fx % gw, gy)) c.pixels[size_t(oy) * c.width + ox] = colour;
    }
  }
}

Rect Intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The overlay's size in font pixels with the given font and margins.
int FontWidth(size_t longest, TextFont font, int marginX) {
  return (static_cast<int>(longest) + 2 * marginX) * GlyphWidth(font);
}

// The lettering that fits the whole overlay in the picture: the 9 x 16 font at the largest
// whole factor that fits, at most the one that makes it as big as the PC's own text (80
// columns across the picture); where even factor 1 is too wide, the 8 x 16 font with narrow
// margins; where that is too wide too, that font shrunk to fit.
Lettering Fit(const Overlay& overlay, const Rect& display, size_t longest) {
  const bool box = overlay.kind == Overlay::Kind::Box;
  const int rows = static_cast<int>(overlay.lines.size());
  const int high = box ? (rows + 2) * kGlyphHeight : 2 * kGlyphHeight;
  const int wideW = FontWidth(longest, TextFont::Vga9x16, box ? 2 : 1);
  const int fitW = display.w / wideW, fitH = display.h / high;
  if (fitW >= 1 && fitH >= 1) {
    const int natural =
        std::max(1, display.h / (25 * kGlyphHeight) + (display.h % 400 >= 200 ? 1 : 0));
    return {TextFont::Vga9x16, std::min({fitW, fitH, natural}), 1, box ? 2 : 1};
  }
  Lettering narrow{TextFont::Narrow8x16, 1, 1, 1};
  const int narrowW = FontWidth(longest, TextFont::Narrow8x16, 1);
  if (narrowW <= display.w && high <= display.h) return narrow;
  // The smaller of the two ratios that fit across and down.
  if (int64_t(display.w) * high <= int64_t(display.h) * narrowW) {
    narrow.num = display.w;
    narrow.den = narrowW;
  } else {
    narrow.num = display.h;
    narrow.den = high;
  }
  return narrow;
}

// Where each line's text goes (its full width) and the part the overlay covers.
struct Places {
  Rect covered;
  std::vector<Rect> lines;
  Lettering lettering;
};

Places Place(const Overlay& overlay, const Rect& display) {
  Places p;
  if (overlay.lines.empty() || display.w <= 0 || display.h <= 0) return p;
  size_t longest = 1;
  for (const auto& line : overlay.lines) longest = std::max(longest, line.size());
  const Lettering l = Fit(overlay, display, longest);
  p.lettering = l;
  const int gw = GlyphWidth(l.font);
  const int rows = static_cast<int>(overlay.lines.size());
  const bool box = overlay.kind == Overlay::Kind::Box;
  const int w = std::min(display.w, l.Out(FontWidth(longest, l.font, l.marginX)));
  const int h = std::min(display.h, l.Out(box ? (rows + 2) * kGlyphHeight : 2 * kGlyphHeight));
  const int x = display.x + (display.w - w) / 2;
  const int y = box ? display.y + (display.h - h) / 2 : display.y + display.h - h;
  p.covered = Intersect({x, y, w, h}, display);
  if (p.covered.w <= 0) return p;
  const int textX = p.covered.x + l.Out(l.marginX * gw);
  for (int r = 0; r < (box ? rows : 1); ++r) {
    const int textY = p.covered.y + l.Out(box ? (r + 1) * kGlyphHeight : kGlyphHeight / 2);
    p.lines.push_back(
        {textX, textY, l.Out(static_cast<int>(overlay.lines[r].size()) * gw), l.Out(kGlyphHeight)});
  }
  return p;
}

}  // namespace

std::vector<Rect> OverlayLinePlaces(const Overlay& overlay, const Rect& display) {
  return Place(overlay, display).lines;
}

Rect DrawOverlay(const Overlay& overlay, const Rect& display, Canvas& canvas) {
  const Places p = Place(overlay, display);
  const Rect& area = p.covered;
  if (area.w <= 0 || area.h <= 0) return {};
  const Lettering& l = p.lettering;
  if (overlay.kind == Overlay::Kind::Notice) {
    Fill(canvas, area, kNoticeBackground);
    Text(canvas, p.lines[0].x, p.lines[0].y, l, overlay.lines.front(), kNoticeText, area);
    return area;
  }
  Fill(canvas, area, kBoxFrame);
  const int line = std::max(1, l.num / l.den);
  Fill(canvas, {area.x + line, area.y + line, area.w - 2 * line, area.h - 2 * line},
       kBoxBackground);
  for (size_t r = 0; r < p.lines.size(); ++r) {
    Text(canvas, p.lines[r].x, p.lines[r].y, l, overlay.lines[r], r == 0 ? kTitleText : kBoxText,
         area);
  }
  return area;
}

}  // namespace host::window
