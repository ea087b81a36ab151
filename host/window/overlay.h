// Host texts drawn over the picture in the window: a notice line ("screen saved as ...") and
// the key help box of F1. They are the window's own, never part of the emulated screen (nor of
// screenshots).
#pragma once

#include <string>
#include <vector>

#include "host/window/layout.h"
#include "host/window/scaler.h"

namespace host::window {

struct Overlay {
  enum class Kind { Notice, Box };
  Kind kind = Kind::Notice;
  std::vector<std::string> lines;  // ASCII (code page 437 as it is)
  bool operator==(const Overlay&) const = default;
};

// Draws `overlay` into `canvas` over the picture at `display` and returns the part it covers:
// a notice as one bar along the picture's bottom edge, a box centred on the picture. The text
// is the window's 9 x 16 font at a whole factor that suits the picture's size; in a picture
// too narrow for that, the 8 x 16 font with narrow margins, shrunk when even that is too wide,
// so that every line is shown whole.
Rect DrawOverlay(const Overlay& overlay, const Rect& display, Canvas& canvas);

// Where DrawOverlay puts the text of each line (the notice's only line, the box's lines from
// the title down), each at its full width.
std::vector<Rect> OverlayLinePlaces(const Overlay& overlay, const Rect& display);

}  // namespace host::window
