// The picture decoder module's interface: a shared module built on libvips, opened with dlopen
// by the decoding helper (korvan-decode), a program of its own that the host starts for each
// picture, so that libvips and the hundred libraries it brings never enter the host's process,
// and whatever a picture does to them ends with the helper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vipsmodule {

// The formats the module decodes, each with libvips's own loader for it.
enum class Format { Jpeg = 1, Png, Webp, Heif, Tiff };

// The module's one entry point, looked up by this name.
inline constexpr const char* kEntryName = "korvan_decode_picture";
// Changed whenever Request or Result change, so a stale module is refused.
inline constexpr int kVersion = 4;

// What a picture may cost, checked before it is decoded: its pixels (pictures::kMaxSourcePixels),
// the scans of a progressive JPEG (each one a pass over the whole picture), and the memory the
// decoder is estimated to hold.
inline constexpr int kMaxScans = 100;
inline constexpr uint64_t kMaxDecodeBytes = uint64_t{256} << 20;
// What the helper may take, whatever the checks let through: its address space, and the time
// before the host gives up on it.
inline constexpr uint64_t kHelperAddressSpace = uint64_t{512} << 20;
inline constexpr double kHelperSeconds = 5.0;

// The longest side a request may ask for (64 MB of pixels at most, well within the helper's
// address space).
inline constexpr int kMaxSide = 4096;

struct Request {
  int version = kVersion;
  int fd = -1;  // read from its start; left open, its offset anywhere
  Format format = Format::Jpeg;
  // 0: the picture fitted to the screen. Otherwise the picture in square pixels at most this
  // long on its longer side (1 to kMaxSide), never enlarged, for crops chosen in its own pixels.
  int maxSide = 0;
};

// The picture upright, resized to the size that fits the screen (pictures::FitSize of its
// upright size) or to the request's longer side, RGBA with 8 bits a component. On failure
// width is 0 and error says why.
struct Result {
  int width = 0, height = 0;
  int decodedWidth = 0, decodedHeight = 0;  // what the loader gave before resizing
  // The whole picture's size once upright, before any shrinking: width / uprightWidth is the
  // scale from its own pixels to the result's.
  int uprightWidth = 0, uprightHeight = 0;
  std::vector<uint8_t> rgba;
  std::string error;
};

using Entry = void (*)(const Request& request, Result& result);

}  // namespace vipsmodule
