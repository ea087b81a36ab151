// Pictures of other formats on the page: the browser decodes them (createImageBitmap) and
// resizes them; the fitting to the screen, the game's colours and the GIF87a file are the
// same code as on the desktop.
#include <emscripten.h>

#include <cstdint>
#include <fstream>
#include <span>

#include "host/pictures/pictures.h"

extern "C" {

// The size (width << 16 | height) a decoded, upright picture of width x height pixels is
// resized to before it is converted; 0 for a picture that is empty or too large.
EMSCRIPTEN_KEEPALIVE uint32_t korvan_picture_size(int width, int height) {
  if (width <= 0 || height <= 0 || int64_t{width} * height > pictures::kMaxSourcePixels) return 0;
  const pictures::Size fit = pictures::FitSize(width, height);
  return static_cast<uint32_t>(fit.width) << 16 | static_cast<uint32_t>(fit.height);
}

// Converts width x height RGBA pixels (already resized to korvan_picture_size) to a GIF87a
// file in the game's colours at `path`. Returns 1 when the file was written.
EMSCRIPTEN_KEEPALIVE int korvan_picture(const uint8_t* rgba, int width, int height,
                                        const char* path) {
  if (width <= 0 || height <= 0) return 0;
  const auto size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  const pictures::Indexed picture =
      pictures::Convert(std::span<const uint8_t>(rgba, size), width, height, pictures::Mode::Game);
  const std::vector<uint8_t> gif = pictures::EncodeGif(picture);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  return out.good() ? 1 : 0;
}

}  // extern "C"
