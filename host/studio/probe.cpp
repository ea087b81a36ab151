// The studio's core as a WebAssembly module of its own, for measuring it in a browser: the
// default framing and the portrait of a crop, called from JavaScript on pixels it put into the
// module's memory.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>

#include "host/studio/studio.h"

namespace {

studio::Photo View(const uint8_t* rgba, int width, int height) {
  return {{rgba, static_cast<size_t>(width) * static_cast<size_t>(height) * 4}, width, height};
}

}  // namespace

extern "C" {

// Writes the number of faces, the crop (x, y, width, height) and the largest face's box into
// out[0..8].
EMSCRIPTEN_KEEPALIVE void korvan_studio_frame(const uint8_t* rgba, int width, int height,
                                              int* out) {
  const studio::Framing framing = studio::DefaultFraming(View(rgba, width, height));
  const studio::Box face = framing.faces.empty() ? studio::Box{} : framing.faces.front().box;
  const int values[9] = {static_cast<int>(framing.faces.size()),
                         framing.crop.x,
                         framing.crop.y,
                         framing.crop.width,
                         framing.crop.height,
                         face.x,
                         face.y,
                         face.width,
                         face.height};
  std::memcpy(out, values, sizeof values);
}

// The portrait of the crop at (x, y), `cropWidth` wide, into out (71 x 54 indices, row by row).
EMSCRIPTEN_KEEPALIVE void korvan_studio_portrait(const uint8_t* rgba, int width, int height, int x,
                                                 int y, int cropWidth, uint8_t* out) {
  const studio::Portrait portrait =
      studio::MakePortrait(View(rgba, width, height), studio::CropAt(x, y, cropWidth));
  for (const auto& row : portrait) out = std::copy(row.begin(), row.end(), out);
}

}  // extern "C"
