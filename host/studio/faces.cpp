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

// The detector scans each copy at sizes 5/6 apart, as it was trained to. The closer look at a
// large copy for small faces scans it 2/3 apart instead: little more than half the work, and
// the detector still finds a face between two of those sizes.
using Detector = dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>>;
using CloserDetector = dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<3>>>;

// Where the eyes lie in the detector's box, from its top, of its height.
constexpr double kEyesInBox = 0.36;
// A photo is enlarged at most this much for the detector: a face it shows in fewer pixels has
// too little left to find.
constexpr double kMaxEnlarge = 2.0;
// The closer look's copy is this long: the detector, which finds faces down to about 65 pixels
// of its copy, then finds one a fortieth of the photo's longer side, with room to spare. A
// squarer photo than 4:3 is looked at in a copy of as many pixels as a 4:3 one, so that none
// takes longer.
constexpr double kCloserSide = 2800;
constexpr double kCloserPixels = kCloserSide * kCloserSide * 3 / 4;
// It scans only the sizes that the first look did not: down to a copy this much larger than
// the first look's, which the first look's largest size overlaps.
constexpr double kCloserOverlap = 1.1;
// The closer look scans many more places, where a patch of texture now and then passes for a
// face by a little: it takes only the faces it is this much surer of.
constexpr double kCloserThreshold = 0.15;
// The detector's window: a face it finds fills about this many pixels of the copy.
constexpr double kWindow = 80;
// The faces of a group, some found by the first look and some too small for it: the closer
// look finds the others down to this share of the smallest found.
constexpr double kRestOfGroup = 0.5;

// Reads the model from memory without a copy.
class MemoryBuffer : public std::streambuf {
 public:
  MemoryBuffer(const unsigned char* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

// The detector, read from the stored model once. Its type names only how it steps between
// sizes, which the model does not hold, so the one model makes either.
template <typename D>
D& TheDetector() {
  static D detector = [] {
    D d;
    MemoryBuffer buffer(kFaceModel, kFaceModelSize);
    std::istream in(&buffer);
    dlib::deserialize(d, in);
    return d;
  }();
  return detector;
}

// A detector like the stored one that scans at most `sizes` sizes of a copy, the largest first.
CloserDetector CloserDetectorOf(unsigned long sizes) {
  const CloserDetector& model = TheDetector<CloserDetector>();
  CloserDetector::image_scanner_type scanner;
  scanner.copy_configuration(model.get_scanner());
  scanner.set_max_pyramid_levels(sizes);
  std::vector<CloserDetector::feature_vector_type> weights;
  for (unsigned long i = 0; i < model.num_detectors(); ++i) weights.push_back(model.get_w(i));
  return CloserDetector(scanner, model.get_overlap_tester(), weights);
}

// The photo's brightness at width x height: each grey pixel the mean of the photo pixels it
// covers when shrinking, the nearest photo pixel when enlarging. See-through pixels count as
// laid on black.
dlib::array2d<unsigned char> Grey(const Photo& photo, int width, int height) {
  dlib::array2d<unsigned char> grey(height, width);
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
  // A photo row's brightness is worked out once for each grey row it falls in, not for each
  // grey pixel.
  std::vector<uint16_t> luma(static_cast<size_t>(photo.width));
  std::vector<uint32_t> sums(static_cast<size_t>(width));
  for (int j = 0; j < height; ++j) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int top = rows[static_cast<size_t>(j)];
    const int bottom = std::max(rows[static_cast<size_t>(j) + 1], top + 1);
    for (int y = top; y < bottom; ++y) {
      const uint8_t* p = photo.rgba.data() + static_cast<size_t>(y) * photo.width * 4;
      for (size_t x = 0; x < luma.size(); ++x, p += 4) {
        const int v = (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
        luma[x] = static_cast<uint16_t>((v * p[3] + 127) / 255);
      }
      for (int i = 0; i < width; ++i) {
        const int left = columns[static_cast<size_t>(i)];
        const int right = std::max(columns[static_cast<size_t>(i) + 1], left + 1);
        uint32_t sum = 0;
        for (int x = left; x < right; ++x) sum += luma[static_cast<size_t>(x)];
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

// The faces `detector` finds on the photo's grey copy at `scale`, in photo pixels: those it is
// sure of by more than `threshold`.
template <typename D>
std::vector<Face> FacesAt(const Photo& photo, double scale, D& detector, double threshold = 0) {
  const int width = std::max(1, static_cast<int>(std::lround(photo.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(photo.height * scale)));
  const dlib::array2d<unsigned char> grey = Grey(photo, width, height);
  std::vector<dlib::rect_detection> found;
  detector(grey, found, threshold);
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

double Overlap(const Box& a, const Box& b) {
  const int across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (across <= 0 || down <= 0) return 0;
  const double common = static_cast<double>(across) * down;
  return common / (static_cast<double>(a.width) * a.height +
                   static_cast<double>(b.width) * b.height - common);
}

std::vector<Face> FindFaces(const Photo& photo) {
  if (!photo.Whole()) return {};
  const double side = std::max(photo.width, photo.height);
  const double scale = std::min(kMaxEnlarge, kDetectSide / side);
  std::vector<Face> faces = FacesAt(photo, scale, TheDetector<Detector>());
  // A distant face, or a group's, can be too small for that copy: a closer look at a copy
  // kCloserSide long (enlarged at most kMaxEnlarge times), at the sizes between it and the
  // first copy. Where nothing was found it looks at them all (about five times the work of the
  // first look); where faces were found, only for the rest of a group at about their size: at
  // the sizes that find faces down to kRestOfGroup of the smallest found, which for a face
  // found well above the smallest size the first look finds are none.
  if (scale < kMaxEnlarge) {
    double smallest = 0;  // the smallest face to look for, in photo pixels (0: any)
    for (const Face& face : faces) {
      const double size = kRestOfGroup * std::max(face.box.width, face.box.height);
      smallest = smallest == 0 ? size : std::min(smallest, size);
    }
    const double pixels = static_cast<double>(photo.width) * photo.height;
    double from = std::min({kMaxEnlarge, kCloserSide / side, std::sqrt(kCloserPixels / pixels)});
    unsigned long sizes = 0;
    for (double s = from; s > kCloserOverlap * scale; s *= 2.0 / 3.0) {
      // Where a face of `smallest` pixels is larger than the detector's window, only smaller
      // ones are found: not looked for.
      if (smallest > 0 && s * smallest > kWindow) {
        from = s * 2.0 / 3.0;
        continue;
      }
      ++sizes;
    }
    if (sizes > 0) {
      CloserDetector detector = CloserDetectorOf(sizes);
      for (const Face& face : FacesAt(photo, from, detector, kCloserThreshold)) {
        // Each face once: not one found already, nor one within it.
        const bool known = std::any_of(faces.begin(), faces.end(), [&face](const Face& f) {
          const int x = face.box.x + face.box.width / 2, y = face.box.y + face.box.height / 2;
          return (x >= f.box.x && x < f.box.x + f.box.width && y >= f.box.y &&
                  y < f.box.y + f.box.height) ||
                 Overlap(face.box, f.box) > 0.3;
        });
        if (!known) faces.push_back(face);
      }
    }
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    const long long areaA = 1LL * a.box.width * a.box.height,
                    areaB = 1LL * b.box.width * b.box.height;
    return areaA != areaB ? areaA > areaB : a.score > b.score;
  });
  return faces;
}

}  // namespace studio
