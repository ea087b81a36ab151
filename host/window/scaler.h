// Stretching a frame to its place in the window, redrawing only what changed. Integer scaling:
// whole pixels where the factor is whole, and an even blend of neighbouring pixels where it is
// not (a text row of 16 lines becomes 38 or 39 window rows evenly, never some rows of 2 and
// some of 3). Sharp: enlarged by a whole factor, then smoothly to the place. Smooth: linear.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "host/render/render.h"
#include "host/window/layout.h"

namespace host::window {

// An output picture: width x height pixels of 0RGB (blue in the low byte), row by row.
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The part of the output a change touched (empty when w or h is 0).
using Region = Rect;

class Scaler {
 public:
  explicit Scaler(Scaling scaling = Scaling::Integer) : scaling_(scaling) {}
  // Draws `frame` into `canvas` at `place` (inside the canvas) and returns the region of the
  // canvas that changed since the previous call. The first call, a new frame size, a new
  // place or a new canvas size redraw everything, the bars around the picture included.
  // Rows of the frame outside [fromRow, toRow) are taken to be as the previous call drew them
  // and are not compared.
  Region Draw(const Frame& frame, const Rect& place, Canvas& canvas, int fromRow = 0,
              int toRow = INT_MAX);
  // Forgets what was drawn: the next Draw redraws everything.
  void Reset() { previous_ = Frame{}; }

 private:
  struct Tap {
    int first;   // the source pixel the output pixel takes most from
    int weight;  // its share in 256ths; the rest comes from the next source pixel
  };
  static std::vector<Tap> Taps(int sourceSize, int outputSize);
  // Sharp: the source enlarged by the smallest whole factor that reaches the output (factor 1
  // for smooth), then brought to the output by linear interpolation between pixel centres.
  static std::vector<Tap> LinearTaps(int sourceSize, int outputSize, bool wholeFirst);
  std::vector<Tap> TapsFor(int sourceSize, int outputSize) const;
  Scaling scaling_;
  void DrawRows(const Frame& frame, const Rect& place, Canvas& canvas, int x0, int x1, int y0,
                int y1) const;
  Frame previous_;
  Rect place_;
  int canvasWidth_ = 0, canvasHeight_ = 0;
  std::vector<Tap> across_, down_;
};

}  // namespace host::window
