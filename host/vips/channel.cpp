// The result's bytes: a header of fixed fields in the machine's own order (both ends are the
// same machine), then the reason and the pixels.
#include "host/vips/channel.h"

#include <algorithm>
#include <cstring>

#include "host/pictures/pictures.h"

namespace vipsmodule {

namespace {

// Packs a decoded picture or a failure into one block of bytes and unpacks it again after checking
// it. EncodeResult writes the header, reason and pixels back to back; DecodeResult accepts the
// block only if its length and picture size agree with the header. Both derive their limits from
// maxSide through Bounds, so the two ends must be given the same value.
constexpr uint32_t kMagic = 0x4B564432;  // "KVD2"

// Copied as raw memory, so its layout is the format: nine 4-byte fields, 36 bytes without padding.
// A changed field needs both ends rebuilt together.
struct Wire {
  uint32_t magic = kMagic;
  int32_t width = 0, height = 0;
  int32_t decodedWidth = 0, decodedHeight = 0;
  int32_t uprightWidth = 0, uprightHeight = 0;
  uint32_t reasonBytes = 0, pixelBytes = 0;
};

// The largest picture a request may be answered with.
pictures::Size Bounds(int maxSide) {
  if (maxSide <= 0) return {pictures::kScreenWidth, pictures::kScreenHeight};
  const int side = std::min(maxSide, kMaxSide);
  return {side, side};
}

size_t MaxPixelBytes(int maxSide) {
  const pictures::Size bounds = Bounds(maxSide);
  // Widened before multiplying; the largest side, 4096, gives 4096 * 4096 * 4 = 67108864 bytes.
  return size_t{static_cast<uint32_t>(bounds.width)} * static_cast<uint32_t>(bounds.height) * 4;
}

}  // namespace

size_t MaxResultBytes(int maxSide) {
  return sizeof(Wire) + kMaxReason + MaxPixelBytes(maxSide);
}

std::vector<uint8_t> EncodeResult(const Result& result, int maxSide) {
  const std::string reason = result.error.substr(0, kMaxReason);
  // Pixels beyond the limit are cut, but width and height go out unchanged, so DecodeResult turns
  // down a picture larger than the bounds.
  const size_t pixels = std::min(result.rgba.size(), MaxPixelBytes(maxSide));
  Wire wire;
  wire.width = result.width;
  wire.height = result.height;
  wire.decodedWidth = result.decodedWidth;
  wire.decodedHeight = result.decodedHeight;
  wire.uprightWidth = result.uprightWidth;
  wire.uprightHeight = result.uprightHeight;
  wire.reasonBytes = static_cast<uint32_t>(reason.size());
  wire.pixelBytes = static_cast<uint32_t>(pixels);
  std::vector<uint8_t> bytes(sizeof wire + reason.size() + pixels);
  std::memcpy(bytes.data(), &wire, sizeof wire);
  std::copy(reason.begin(), reason.end(), bytes.begin() + sizeof wire);
  std::copy_n(result.rgba.begin(), pixels,
              bytes.begin() + static_cast<std::ptrdiff_t>(sizeof wire + reason.size()));
  return bytes;
}

std::optional<Result> DecodeResult(std::span<const uint8_t> bytes, std::string& error,
                                   int maxSide) {
  Wire wire;
  if (bytes.size() < sizeof wire) {
    error = bytes.empty() ? "the picture decoder gave no result"
                          : "the picture decoder's result is cut short";
    return std::nullopt;
  }
  // Copied out rather than read in place, since the bytes need not be aligned for Wire.
  std::memcpy(&wire, bytes.data(), sizeof wire);
  // The length must match exactly, so both cut and surplus bytes are refused; the 64-bit sum
  // cannot wrap around.
  const bool fits = wire.magic == kMagic && wire.reasonBytes <= kMaxReason &&
                    bytes.size() == sizeof wire + wire.reasonBytes + uint64_t{wire.pixelBytes};
  const pictures::Size bounds = Bounds(maxSide);
  const bool picture = wire.width > 0 && wire.height > 0 && wire.width <= bounds.width &&
                       wire.height <= bounds.height &&
                       wire.pixelBytes == uint64_t{static_cast<uint32_t>(wire.width)} *
                                              static_cast<uint32_t>(wire.height) * 4;
  // Width 0 is how a failure travels: it needs no valid picture size but must carry no pixels. A
  // negative width fails the picture test.
  if (!fits || (wire.width != 0 && !picture) || (wire.width == 0 && wire.pixelBytes != 0)) {
    error = "the picture decoder gave a result that does not fit";
    return std::nullopt;
  }
  Result result;
  result.width = wire.width;
  result.height = wire.height;
  result.decodedWidth = wire.decodedWidth;
  result.decodedHeight = wire.decodedHeight;
  result.uprightWidth = wire.uprightWidth;
  result.uprightHeight = wire.uprightHeight;
  const uint8_t* reason = bytes.data() + sizeof wire;
  result.error.assign(reason, reason + wire.reasonBytes);
  // The length check above makes what is left after the reason exactly pixelBytes long.
  result.rgba.assign(reason + wire.reasonBytes, bytes.data() + bytes.size());
  return result;
}

}  // namespace vipsmodule
