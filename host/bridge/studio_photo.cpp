// Crops between a photo's own pixels and the decoded ones, and the made picture around a face.
#include "host/bridge/studio_photo.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

int Scaled(int value, double scale) {
  return static_cast<int>(std::lround(value * scale));
}

// The crop `width` wide at about (x, y), of the portrait's shape and inside a photo of
// photoWidth x photoHeight.
studio::Box Inside(int x, int y, int width, int photoWidth, int photoHeight) {
  const int w =
      std::clamp(width, 1, std::max(1, studio::LargestCropWidth(photoWidth, photoHeight)));
  const studio::Box crop = studio::CropAt(0, 0, w);
  return studio::CropAt(std::clamp(x, 0, std::max(0, photoWidth - crop.width)),
                        std::clamp(y, 0, std::max(0, photoHeight - crop.height)), w);
}

}  // namespace

studio::Box StudioPhoto::ToDecoded(const studio::Box& own) const {
  if (!Decoded() || Width() <= 0 || Height() <= 0) return {};
  const double across = static_cast<double>(decoded.width) / Width();
  const double down = static_cast<double>(decoded.height) / Height();
  return Inside(Scaled(own.x, across), Scaled(own.y, down), Scaled(own.width, across),
                decoded.width, decoded.height);
}

studio::Box StudioPhoto::ToOwn(const studio::Box& crop) const {
  if (!Decoded() || Width() <= 0 || Height() <= 0) return {};
  const double across = static_cast<double>(Width()) / decoded.width;
  const double down = static_cast<double>(Height()) / decoded.height;
  return Inside(Scaled(crop.x, across), Scaled(crop.y, down), Scaled(crop.width, across), Width(),
                Height());
}

StudioPhoto DecodeStudioPhoto(vipsmodule::Loader& loader, int fd, vipsmodule::Format format,
                              const vipsmodule::Loader::Waiting& waiting, int side) {
  return {loader.Decode(fd, format, waiting, side)};
}

std::optional<std::vector<uint8_t>> FaceScreenGif(const StudioPhoto& photo) {
  if (!photo.Decoded()) return std::nullopt;
  const std::vector<studio::Face> faces = studio::FindFaces(photo.View());
  if (faces.empty()) return std::nullopt;
  const studio::Box crop =
      studio::CropAroundFace(faces.front(), photo.decoded.width, photo.decoded.height);
  return pictures::EncodeGif(studio::FramedScreen(photo.View(), crop));
}

}  // namespace host
