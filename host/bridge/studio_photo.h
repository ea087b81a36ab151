// Photos for crops chosen in their own pixels: decoded upright at a size that keeps the detail
// of a small crop, with the scale between the photo's own pixels (after its orientation) and
// the decoded ones, so a crop given in either maps onto the other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/studio/studio.h"
#include "host/vips/loader.h"

namespace host {

// The longer side photos are decoded at for crops: a face a tenth of the photo then still
// has some 200 pixels for the portrait's 71.
inline constexpr int kStudioSide = 2048;

struct StudioPhoto {
  vipsmodule::Result decoded;  // width 0 and the reason when it could not be decoded

  bool Decoded() const { return decoded.width > 0; }
  studio::Photo View() const { return {decoded.rgba, decoded.width, decoded.height}; }
  // The photo's own size, upright.
  int Width() const { return decoded.uprightWidth; }
  int Height() const { return decoded.uprightHeight; }
  // A crop of the photo's own pixels as a crop of the decoded ones (of the portrait's shape,
  // inside the decoded photo), and back.
  studio::Box ToDecoded(const studio::Box& own) const;
  studio::Box ToOwn(const studio::Box& crop) const;
};

// Decodes the photo open as fd at most `side` long; the loader's reason when it cannot.
StudioPhoto DecodeStudioPhoto(vipsmodule::Loader& loader, int fd, vipsmodule::Format format,
                              const vipsmodule::Loader::Waiting& waiting = {},
                              int side = kStudioSide);

// The made picture of a photo with a face: the whole screen with the default crop around its
// largest face where the frame starts, the rest of the photo around it at the same scale.
// Nothing when no face is found.
std::optional<std::vector<uint8_t>> FaceScreenGif(const StudioPhoto& photo);

}  // namespace host
