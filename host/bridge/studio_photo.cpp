// Crops between a photo's own pixels and the decoded ones, and the made picture around a face.
#include "host/bridge/studio_photo.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

int Scaled(int value, double scale) {
  return static_cast<int>(std::lround(value * scale));
}

// A crop of a picture of fromWidth x fromHeight as the crop of the same part of one of toWidth x
// toHeight: of the portrait's shape and inside it, and against the edges it touched (the
// heights of the two shapes round apart, so the scaled corner alone may miss the edge by one).
studio::Box Map(const studio::Box& crop, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  const double across = static_cast<double>(toWidth) / fromWidth;
  const double down = static_cast<double>(toHeight) / fromHeight;
  const int w = std::clamp(Scaled(crop.width, across), 1,
                           std::max(1, studio::LargestCropWidth(toWidth, toHeight)));
  const int h = studio::CropHeight(w);
  const int x = crop.x + crop.width >= fromWidth ? toWidth - w : Scaled(crop.x, across);
  const int y = crop.y + crop.height >= fromHeight ? toHeight - h : Scaled(crop.y, down);
  return studio::CropAt(std::clamp(x, 0, std::max(0, toWidth - w)),
                        std::clamp(y, 0, std::max(0, toHeight - h)), w);
}

}  // namespace

studio::Box StudioPhoto::ToDecoded(const studio::Box& own) const {
  if (!Decoded() || Width() <= 0 || Height() <= 0) return {};
  return Map(own, Width(), Height(), decoded.width, decoded.height);
}

studio::Box StudioPhoto::ToOwn(const studio::Box& crop) const {
  if (!Decoded() || Width() <= 0 || Height() <= 0) return {};
  return Map(crop, decoded.width, decoded.height, Width(), Height());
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
