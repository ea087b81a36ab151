// Photos for the picture benchmarks, made with libvips: smooth colour areas with a little grain,
// so that they compress and decode about as real photos do.
#pragma once

#include <string>

namespace picturebench {

// Writes a width x height JPEG (quality 90) to path; false when libvips cannot.
bool MakePhoto(const std::string& path, int width, int height);

}  // namespace picturebench
