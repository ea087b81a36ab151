// The portrait studio on 12-megapixel photos (4000 x 3000, the astronaut or the coffee of
// python3-skimage's data enlarged into it): the default crop (the face detector and the crop
// around the face found, or the centre), a fresh preview of a crop, large and small, and the
// screen for the program's frame around a crop. The default crop also of a distant shot (the
// astronaut at her own size in it, her face a 44th of the longer side), and of photos as the
// studio decodes them, 2048 x 1536: the astronaut's face a 30th of that; a group of two, her
// face a 16th and a 26th; and the coffee, also square.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/studio/studio.h"

namespace {

struct BigPhoto {
  int width = 4000, height = 3000;
  std::vector<uint8_t> rgba;
  bool ok = false;
  // The photo in `file` drawn once for each size in `drawn`, that many pixels square, side by
  // side and centred in a photo of across x down (once all its height when `drawn` is empty).
  explicit BigPhoto(const std::string& file, int across = 4000, int down = 3000,
                    std::vector<int> drawn = {})
      : width(across), height(down) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> small(PNG_IMAGE_SIZE(image));
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    ok = png_image_finish_read(&image, nullptr, small.data(), 0, nullptr) != 0;
    png_image_free(&image);
    // Resized, bilinear, on a grey ground.
    rgba.assign(static_cast<size_t>(width) * height * 4, 128);
    if (drawn.empty()) drawn.push_back(height);
    for (size_t k = 0; k < drawn.size(); ++k) {
      const int centre =
          static_cast<int>((2 * k + 1) * static_cast<size_t>(width) / (2 * drawn.size()));
      Draw(small, w, h, drawn[k], centre - drawn[k] / 2, (height - drawn[k]) / 2);
    }
  }
  // The picture `small` (w x h) drawn side x side, bilinear, its top-left corner at left, top.
  void Draw(const std::vector<uint8_t>& small, int w, int h, int side, int left, int top) {
    for (int y = 0; y < side; ++y) {
      const double sy = (y + 0.5) * h / side - 0.5;
      const int y0 = std::max(0, static_cast<int>(sy)), y1 = std::min(h - 1, y0 + 1);
      const double fy = std::max(0.0, sy - y0);
      for (int x = 0; x < side; ++x) {
        const double sx = (x + 0.5) * w / side - 0.5;
        const int x0 = std::max(0, static_cast<int>(sx)), x1 = std::min(w - 1, x0 + 1);
        const double fx = std::max(0.0, sx - x0);
        uint8_t* out = &rgba[(static_cast<size_t>(y + top) * width + left + x) * 4];
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int xx, int yy) {
            return small[(static_cast<size_t>(yy) * w + xx) * 4 + c];
          };
          out[c] = static_cast<uint8_t>(
              std::lround((at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                          (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy));
        }
      }
    }
  }
  studio::Photo View() const { return {rgba, width, height}; }
};

std::string Sample(const char* name) {
  return std::string("/usr/lib/python3/dist-packages/skimage/data/") + name;
}

const BigPhoto& Photo() {
  static const BigPhoto photo(Sample("astronaut.png"));
  return photo;
}

// Without a face the detector looks again, closer.
const BigPhoto& PhotoWithoutFace() {
  static const BigPhoto photo(Sample("coffee.png"));
  return photo;
}

// A face too small for the first look, found by the closer one.
const BigPhoto& DistantPhoto() {
  static const BigPhoto photo(Sample("astronaut.png"), 4000, 3000, {512});
  return photo;
}
const BigPhoto& DecodedDistantPhoto() {
  static const BigPhoto photo(Sample("astronaut.png"), 2048, 1536, {390});
  return photo;
}
// A group: one face the first look finds, one it does not, which the closer look finds.
const BigPhoto& DecodedGroupPhoto() {
  static const BigPhoto photo(Sample("astronaut.png"), 2048, 1536, {727, 440});
  return photo;
}
const BigPhoto& DecodedSquarePhotoWithoutFace() {
  static const BigPhoto photo(Sample("coffee.png"), 2048, 2048);
  return photo;
}
const BigPhoto& DecodedPhotoWithoutFace() {
  static const BigPhoto photo(Sample("coffee.png"), 2048, 1536);
  return photo;
}

void DefaultCrop(benchmark::State& state, const BigPhoto& photo) {
  if (!photo.ok) {
    state.SkipWithError("the sample photos of python3-skimage are missing");
    return;
  }
  size_t faces = 0;
  for (auto _ : state) {
    const studio::Framing framing = studio::DefaultFraming(photo.View());
    faces = framing.faces.size();
    benchmark::DoNotOptimize(framing.crop);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
void BM_StudioDefaultCrop12MP(benchmark::State& state) {
  DefaultCrop(state, Photo());
}
void BM_StudioDefaultCrop12MPWithoutFace(benchmark::State& state) {
  DefaultCrop(state, PhotoWithoutFace());
}
void BM_StudioDefaultCrop12MPDistantFace(benchmark::State& state) {
  DefaultCrop(state, DistantPhoto());
}
void BM_StudioDefaultCropDecodedDistantFace(benchmark::State& state) {
  DefaultCrop(state, DecodedDistantPhoto());
}
void BM_StudioDefaultCropDecodedGroup(benchmark::State& state) {
  DefaultCrop(state, DecodedGroupPhoto());
}
void BM_StudioDefaultCropDecodedWithoutFace(benchmark::State& state) {
  DefaultCrop(state, DecodedPhotoWithoutFace());
}
BENCHMARK(BM_StudioDefaultCrop12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDefaultCrop12MPWithoutFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDefaultCrop12MPDistantFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDefaultCropDecodedDistantFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDefaultCropDecodedGroup)->Unit(benchmark::kMillisecond);
void BM_StudioDefaultCropDecodedSquareWithoutFace(benchmark::State& state) {
  DefaultCrop(state, DecodedSquarePhotoWithoutFace());
}
BENCHMARK(BM_StudioDefaultCropDecodedSquareWithoutFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDefaultCropDecodedWithoutFace)->Unit(benchmark::kMillisecond);

// A preview after a move: the crop resampled and dithered. Width 3287 is the whole height of
// the photo, the largest crop.
void BM_StudioPreview(benchmark::State& state) {
  if (!Photo().ok) {
    state.SkipWithError("astronaut.png (python3-skimage) is missing");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  int x = 0;
  for (auto _ : state) {
    const studio::Box crop = studio::CropAt(x, 0, width);
    benchmark::DoNotOptimize(studio::MakePortrait(Photo().View(), crop));
    x = (x + 1) % (Photo().width - width);
  }
}
BENCHMARK(BM_StudioPreview)->Arg(3287)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole screen for the program's frame around a crop of the given width: the photo around
// the portrait at its scale, dithered.
void BM_StudioFramedScreen(benchmark::State& state) {
  if (!Photo().ok) {
    state.SkipWithError("astronaut.png (python3-skimage) is missing");
    return;
  }
  const studio::Box crop = studio::CropAt(1200, 200, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(studio::FramedScreen(Photo().View(), crop));
}
BENCHMARK(BM_StudioFramedScreen)->Arg(1165)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
