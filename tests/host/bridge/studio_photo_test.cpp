// Crops between a photo's own pixels and the smaller picture it was decoded as: a crop maps by
// the scale between the two sizes, stays of the portrait's shape and inside the picture, and a
// crop put reports in the photo's pixels maps back onto the very crop it took.
#include <gtest/gtest.h>

#include "host/bridge/studio_photo.h"

namespace studio {
inline void PrintTo(const Box& b, std::ostream* out) {
  *out << b.x << "," << b.y << " (" << b.width << " x " << b.height << ")";
}
}  // namespace studio

namespace {

using studio::Box;
using studio::CropAt;

host::StudioPhoto Decoded(int width, int height, int uprightWidth, int uprightHeight) {
  host::StudioPhoto photo;
  photo.decoded.width = width;
  photo.decoded.height = height;
  photo.decoded.uprightWidth = uprightWidth;
  photo.decoded.uprightHeight = uprightHeight;
  photo.decoded.rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  return photo;
}

TEST(StudioPhoto, ACropOfThePhotosPixelsMapsByTheScaleAndStaysInside) {
  const struct {
    const char* what;
    host::StudioPhoto photo;
    Box own, decoded;
  } cases[] = {
      {"half the size", Decoded(2000, 1500, 4000, 3000), CropAt(2600, 1000, 600),
       CropAt(1300, 500, 300)},
      {"the whole size", Decoded(512, 512, 512, 512), CropAt(10, 20, 100), CropAt(10, 20, 100)},
      {"rounded", Decoded(2048, 1536, 4000, 3000), CropAt(1001, 333, 611), CropAt(513, 170, 313)},
      // The largest crop of the photo is the largest of the picture, at its bottom edge.
      {"the largest", Decoded(2000, 1500, 4001, 3001),
       CropAt(0, 0, studio::LargestCropWidth(4001, 3001)), CropAt(0, 0, 1644)},
      // A crop at the right edge, whose rounding would reach a pixel past it, is kept inside.
      {"at the edge", Decoded(1333, 1000, 4000, 3000), CropAt(3902, 0, 98), CropAt(1300, 0, 33)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Box got = c.photo.ToDecoded(c.own);
    EXPECT_EQ(got, c.decoded);
    EXPECT_EQ(studio::CropProblem(got, c.photo.decoded.width, c.photo.decoded.height), "");
  }
}

TEST(StudioPhoto, ACropToldInThePhotosPixelsMapsBackOntoTheCropTaken) {
  for (const host::StudioPhoto& photo :
       {Decoded(2000, 1500, 4000, 3000), Decoded(2048, 1536, 4032, 3024),
        Decoded(1536, 2048, 3024, 4032), Decoded(300, 200, 300, 200)}) {
    const int width = photo.decoded.width, height = photo.decoded.height;
    const int largest = studio::LargestCropWidth(width, height);
    for (int w = studio::kMinCropWidth; w <= largest; w += 37) {
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{(width - w) / 3, 7},
                                 std::pair{width - w, height - studio::CropHeight(w)}}) {
        const Box taken = CropAt(x, y, w);
        if (!studio::CropProblem(taken, width, height).empty()) continue;
        const Box told = photo.ToOwn(taken);
        ASSERT_EQ(studio::CropProblem(told, photo.Width(), photo.Height()), "")
            << width << " x " << height << ": " << told.x << "," << told.y << "," << told.width;
        ASSERT_EQ(photo.ToDecoded(told), taken) << width << " x " << height;
      }
    }
  }
}

}  // namespace
