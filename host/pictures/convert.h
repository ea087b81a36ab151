// What Convert hands to the two ways of choosing a picture's colours: the part of the source
// that lands on the screen, and the picture to fill (its placement and pixels already sized).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/pictures/pictures.h"

namespace pictures {

inline constexpr int kOpaque = 128;  // alpha from which a pixel counts as part of the picture

// What the picture's rectangle covers on the screen, and where it starts in the source.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;  // on the screen
  int sourceX = 0, sourceY = 0;
};

struct Source {
  std::span<const uint8_t> rgba;
  int width = 0;
  Placement at;
  const uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<size_t>(y + at.sourceY) * static_cast<size_t>(width) +
                  static_cast<size_t>(x + at.sourceX)) *
                 4];
  }
  // A component laid on black, 0..255.
  static int OnBlack(const uint8_t* p, int c) { return (p[c] * p[3] + 127) / 255; }
};

// The game's usable colours by serpentine error diffusion in OKLab; background 208.
void DitherToGame(const Source& source, Indexed& out);

// Up to 255 colours of the picture's own by median cut; index 0 the background.
void QuantiseOwn(const Source& source, Indexed& out);

}  // namespace pictures
