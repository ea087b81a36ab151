// Fuzz target for the readers of a picture's cost, which see a file before any decoder does:
// the HEIF item boxes (the largest image they make, or a reason) and a JPEG's scan count, on
// any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/vips/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vipsmodule::ReadAt read = vipsmodule::ReadFromBytes(std::span<const uint8_t>(data, size));
  std::string error;
  if (!vipsmodule::HeifLargestImage(read, error) && error.empty()) {
    std::fprintf(stderr, "a HEIF file refused without a reason\n");
    std::abort();
  }
  if (vipsmodule::JpegScans(read, 100) > 101) {
    std::fprintf(stderr, "scans counted past the most asked for\n");
    std::abort();
  }
  return 0;
}
