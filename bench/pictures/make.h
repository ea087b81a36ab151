// Photos for the picture benchmarks, made with libvips: smooth colour areas with a little grain,
// so that they compress and decode about as real photos do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pictures/pictures.h"

namespace picturebench {

// Writes a width x height JPEG (quality 90) to path; false when libvips cannot.
bool MakePhoto(const std::string& path, int width, int height);

// A width x height JPEG of a face: `face` (a photo file) enlarged to the height, centred on grey.
bool MakeFacePhoto(const std::string& path, const std::string& face, int width, int height);

// The same kind of photo as RGBA pixels in memory, width * height * 4 bytes; empty when libvips
// cannot make it.
std::vector<uint8_t> PhotoPixels(int width, int height);

// A part of a picture, in its upright pixels; an empty one is the whole picture.
struct Crop {
  int left = 0, top = 0, width = 0, height = 0;
};

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // empty when libvips could not read the file
};

// A picture file's pixels (or a part's) as RGBA, turned upright and resized as the program
// fits it to the screen, or to `size` where one is given (stretched if need be).
Pixels FilePixels(const std::string& path, const Crop& crop = {}, pictures::Size size = {});

}  // namespace picturebench
