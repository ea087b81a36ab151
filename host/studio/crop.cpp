// Crops of the portrait's shape: their size, the checks a chosen crop must pass, and the
// default crop around a face or at the centre.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/studio/studio.h"

namespace studio {

namespace {

// Where the face sits in its crop.
constexpr double kFaceShare = 0.55;  // of the crop's height
constexpr double kEyesDown = 0.40;   // from the crop's top, of its height

std::string Describe(const Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " (" + std::to_string(b.width) + " x " +
         std::to_string(b.height) + ")";
}

// The crop `width` wide (at most the largest that fits) with its centre across at `centreX` and
// `down` of its height below its top at `atY`, moved inside the photo.
Box Place(double centreX, double atY, double down, int width, int photoWidth, int photoHeight) {
  const int largest = LargestCropWidth(photoWidth, photoHeight);
  if (largest == 0) return {};
  const int w = std::clamp(width, 1, largest);
  const int h = CropHeight(w);
  const int x = static_cast<int>(std::lround(centreX - w / 2.0));
  const int y = static_cast<int>(std::lround(atY - down * h));
  return {std::clamp(x, 0, photoWidth - w), std::clamp(y, 0, photoHeight - h), w, h};
}

}  // namespace

int CropHeight(int width) {
  // round(width * 324 / 355), halves up, in whole numbers.
  return static_cast<int>((2LL * width * kShapeHeight + kShapeWidth) / (2LL * kShapeWidth));
}

Box CropAt(int x, int y, int width) {
  return {x, y, width, CropHeight(width)};
}

int LargestCropWidth(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // CropHeight(w) <= height exactly when 2 * w * 324 < (2 * height + 1) * 355.
  const long long tallest = ((2LL * height + 1) * kShapeWidth - 1) / (2LL * kShapeHeight);
  return static_cast<int>(std::min<long long>(width, tallest));
}

std::string CropProblem(const Box& crop, int width, int height) {
  const int largest = LargestCropWidth(width, height);
  if (largest == 0) return "the photo has no pixels to crop";
  if (crop.width <= 0 || crop.height <= 0) return "the crop " + Describe(crop) + " is empty";
  if (crop.height != CropHeight(crop.width)) {
    return "the crop " + Describe(crop) + " is not of the portrait's shape: a crop " +
           std::to_string(crop.width) + " wide is " + std::to_string(CropHeight(crop.width)) +
           " high";
  }
  const int narrowest = std::min(kMinCropWidth, largest);
  if (crop.width < narrowest) {
    return "the crop " + Describe(crop) + " is narrower than " + std::to_string(narrowest) +
           " pixels";
  }
  if (crop.x < 0 || crop.y < 0 || crop.x > width - crop.width || crop.y > height - crop.height) {
    return "the crop " + Describe(crop) + " reaches outside the photo of " + std::to_string(width) +
           " x " + std::to_string(height) + " pixels";
  }
  return "";
}

Box CropAroundFace(const Face& face, int width, int height) {
  const double tall = face.box.height / kFaceShare;
  const int wide = static_cast<int>(std::lround(tall * kShapeWidth / kShapeHeight));
  return Place(face.box.x + face.box.width / 2.0, face.eyes, kEyesDown,
               std::max(wide, kMinCropWidth), width, height);
}

Box CentreCrop(int width, int height) {
  return Place(width / 2.0, height / 2.0, 0.5, LargestCropWidth(width, height), width, height);
}

Framing FrameFace(std::vector<Face> faces, int face, int width, int height) {
  Framing framing;
  framing.faces = std::move(faces);
  const int count = static_cast<int>(framing.faces.size());
  if (face >= 1 && face <= count) {
    framing.face = face;
    framing.crop = CropAroundFace(framing.faces[static_cast<size_t>(face - 1)], width, height);
    return framing;
  }
  framing.crop = CentreCrop(width, height);
  if (face < 1) {
    framing.problem = "faces are numbered from 1";
  } else if (count > 0 || face > 1) {
    framing.problem = "there is no face " + std::to_string(face) + ": the photo has " +
                      (count == 0   ? std::string("none")
                       : count == 1 ? std::string("one")
                                    : std::to_string(count));
  }
  return framing;
}

Framing DefaultFraming(const Photo& photo, int face) {
  return FrameFace(FindFaces(photo), face, photo.width, photo.height);
}

}  // namespace studio
