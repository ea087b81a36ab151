// What a picture's own bytes say about the work of decoding it, read by our own small readers
// before any decoder sees the file: the largest image a HEIF file's items make (its size fields
// may understate a grid), and how many scans a JPEG holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vipsmodule {

// Reads bytes of a file from an offset into `into`; how many there were (fewer at its end).
using ReadAt = std::function<size_t(uint64_t offset, std::span<uint8_t> into)>;
ReadAt ReadFromDescriptor(int fd);
ReadAt ReadFromBytes(std::span<const uint8_t> bytes);

struct Extent {
  uint64_t width = 0, height = 0;
  uint64_t Pixels() const { return width * height; }
  bool operator==(const Extent&) const = default;
};

// The largest image any item of a HEIF file stands for: the size each item states (ispe), and
// for a grid or an overlay also its canvas and its tiles laid out in rows and columns, which
// the decoder makes whatever the stated size says. Nothing, with the reason, when the file's
// item boxes cannot be read (a decoder that reads them otherwise must not be trusted with it).
std::optional<Extent> HeifLargestImage(const ReadAt& read, std::string& error);

// The start-of-scan markers of a JPEG file, counted exactly (entropy-coded data stuffs its FF
// bytes, and restart markers are no scans), up to most + 1: a count over `most` means more.
int JpegScans(const ReadAt& read, int most);

}  // namespace vipsmodule
