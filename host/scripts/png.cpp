// PNG output through libpng's simplified interface, encoded in memory and written whole.
#include "host/scripts/png.h"

#include <png.h>

#include <cstring>

#include "host/core/replace_file.h"

namespace host {
namespace {

// Encodes into `out` (when it is not null) and returns the size the PNG file needs, 0 on
// failure.
png_alloc_size_t Encode(int width, int height, const std::vector<uint8_t>& rgb, void* out,
                        png_alloc_size_t room) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = room;
  const int ok = png_image_write_to_memory(&image, out, &size, 0, rgb.data(), width * 3, nullptr);
  png_image_free(&image);
  return ok != 0 ? size : 0;
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
    return "";
  }
  // Once for the size, once to encode.
  const png_alloc_size_t size = Encode(width, height, rgb, nullptr, 0);
  if (size == 0) return "";
  std::string png(size, '\0');
  png.resize(Encode(width, height, rgb, png.data(), size));
  return png;
}

std::string SavePng(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgb) {
  const std::string png = EncodePng(width, height, rgb);
  if (png.empty()) return "the picture cannot be encoded";
  return ReplaceFile(path, png);
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  return SavePng(path, width, height, rgb).empty();
}

}  // namespace host
