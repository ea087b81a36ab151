// Finding faces: dlib's HOG frontal face detector on a grey copy of the photo at a fixed size.
#include <algorithm>
#include <cmath>
#include <istream>
#include <streambuf>
#include <vector>

// No compiled dlib is linked (its few compiled parts unpack the shipped model, which the build
// has done already), so its link-time consistency checks are left out, and with them its
// configuration's BLAS, LAPACK and image file support, which the detector does not use.
#define DLIB_TEST_FOR_ODR_VIOLATIONS_H_
#include <dlib/assert.h>
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#undef DLIB_JPEG_SUPPORT
#undef DLIB_PNG_SUPPORT
#undef DLIB_GIF_SUPPORT
#undef DLIB_WEBP_SUPPORT
#include <dlib/array2d.h>
#include <dlib/image_processing/object_detector.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>

#include "host/studio/face_model.h"
#include "host/studio/studio.h"

namespace studio {

namespace {

using Detector = dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>>;

// Where the eyes lie in the detector's box, from its top, of its height.
constexpr double kEyesInBox = 0.36;
// A photo is enlarged at most this much for the detector, which sees no face under 80 pixels.
constexpr double kMaxEnlarge = 2.0;
// A face an eighth of a 4:3 photo's height is about 80 pixels this much larger.
constexpr double kCloserLook = 1.5;

// Reads the model from memory without a copy.
class MemoryBuffer : public std::streambuf {
 public:
  MemoryBuffer(const unsigned char* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

Detector& TheDetector() {
  static Detector detector = [] {
    Detector d;
    MemoryBuffer buffer(kFaceModel, kFaceModelSize);
    std::istream in(&buffer);
    dlib::deserialize(d, in);
    return d;
  }();
  return detector;
}

// The photo's brightness at width x height: each grey pixel the mean of the photo pixels it
// covers when shrinking, the nearest photo pixel when enlarging. See-through pixels count as
// laid on black.
dlib::array2d<unsigned char> Grey(const Photo& photo, int width, int height) {
  dlib::array2d<unsigned char> grey(height, width);
  auto luma = [](const uint8_t* p) {
    const int y = (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
    return (y * p[3] + 127) / 255;
  };
  // The photo columns and rows each grey pixel covers: [edge[i], edge[i + 1]), never empty.
  auto edges = [](int from, int to) {
    std::vector<int> edge(static_cast<size_t>(to) + 1);
    for (int i = 0; i <= to; ++i) {
      edge[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(i) * from / to);
    }
    for (int i = 0; i < to; ++i) {
      auto& e = edge[static_cast<size_t>(i)];
      if (edge[static_cast<size_t>(i) + 1] <= e) e = std::min(e, from - 1);
    }
    return edge;
  };
  const std::vector<int> columns = edges(photo.width, width), rows = edges(photo.height, height);
  std::vector<uint32_t> sums(static_cast<size_t>(width));
  for (int j = 0; j < height; ++j) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int top = rows[static_cast<size_t>(j)];
    const int bottom = std::max(rows[static_cast<size_t>(j) + 1], top + 1);
    for (int y = top; y < bottom; ++y) {
      const uint8_t* row = photo.rgba.data() + static_cast<size_t>(y) * photo.width * 4;
      for (int i = 0; i < width; ++i) {
        const int left = columns[static_cast<size_t>(i)];
        const int right = std::max(columns[static_cast<size_t>(i) + 1], left + 1);
        uint32_t sum = 0;
        for (int x = left; x < right; ++x) sum += static_cast<uint32_t>(luma(row + x * 4));
        sums[static_cast<size_t>(i)] += sum;
      }
    }
    for (int i = 0; i < width; ++i) {
      const int across =
          std::max(columns[static_cast<size_t>(i) + 1] - columns[static_cast<size_t>(i)], 1);
      const uint32_t count = static_cast<uint32_t>(across * (bottom - top));
      grey[j][i] = static_cast<unsigned char>((sums[static_cast<size_t>(i)] + count / 2) / count);
    }
  }
  return grey;
}

// The faces the detector finds on the photo's grey copy at `scale`, in photo pixels.
std::vector<Face> FacesAt(const Photo& photo, double scale) {
  const int width = std::max(1, static_cast<int>(std::lround(photo.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(photo.height * scale)));
  const dlib::array2d<unsigned char> grey = Grey(photo, width, height);
  std::vector<dlib::rect_detection> found;
  TheDetector()(grey, found);
  // Back to photo pixels, kept inside the photo.
  const double sx = static_cast<double>(photo.width) / width;
  const double sy = static_cast<double>(photo.height) / height;
  auto at = [](long v, double by) {
    return static_cast<int>(std::lround(static_cast<double>(v) * by));
  };
  std::vector<Face> faces;
  for (const dlib::rect_detection& d : found) {
    const int left = std::clamp(at(d.rect.left(), sx), 0, photo.width - 1);
    const int top = std::clamp(at(d.rect.top(), sy), 0, photo.height - 1);
    const int right = std::clamp(at(d.rect.right() + 1, sx), left + 1, photo.width);
    const int bottom = std::clamp(at(d.rect.bottom() + 1, sy), top + 1, photo.height);
    Face face;
    face.box = {left, top, right - left, bottom - top};
    const double eyes =
        static_cast<double>(d.rect.top()) + kEyesInBox * static_cast<double>(d.rect.height());
    face.eyes = static_cast<int>(std::lround(eyes * sy));
    face.score = d.detection_confidence;
    faces.push_back(face);
  }
  return faces;
}

}  // namespace

std::vector<Face> FindFaces(const Photo& photo) {
  if (!photo.Whole()) return {};
  const double side = std::max(photo.width, photo.height);
  const double scale = std::min(kMaxEnlarge, kDetectSide / side);
  std::vector<Face> faces = FacesAt(photo, scale);
  // A distant face in a large photo can be too small for the shrunk copy: one closer look, at
  // kCloserLook times the size (at most the photo's own), before the photo counts as having
  // none.
  if (faces.empty() && scale < 1) faces = FacesAt(photo, std::min(1.0, kCloserLook * scale));
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    const long long areaA = 1LL * a.box.width * a.box.height,
                    areaB = 1LL * b.box.width * b.box.height;
    return areaA != areaB ? areaA > areaB : a.score > b.score;
  });
  return faces;
}

}  // namespace studio
