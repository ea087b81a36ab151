// Making benchmark photos and reading picture files with libvips.
#include "bench/pictures/make.h"

#include <vips/vips.h>

#include <deque>

namespace picturebench {

namespace {

// Owns the images of one piece of work, each step's output a new one.
class Images {
 public:
  ~Images() {
    for (VipsImage* image : images_) g_object_unref(image);
  }
  VipsImage** Out() {
    images_.push_back(nullptr);
    return &images_.back();
  }

 private:
  std::deque<VipsImage*> images_;  // keeps its elements in place as it grows
};

// Smooth colour areas with a little grain, like a photo's: noise at 1/16 of the size, enlarged
// smoothly, with finer noise added. Null when libvips fails.
VipsImage* Photo(Images& t, int width, int height) {
  if (VIPS_INIT("korvan-bench") != 0) return nullptr;
  VipsImage* bands[3] = {};
  // Seeded, so that every run measures the same photo.
  for (int c = 0; c < 3; ++c) {
    VipsImage** out = t.Out();
    if (vips_gaussnoise(out, width / 16 + 1, height / 16 + 1, "mean", 128.0, "sigma", 60.0, "seed",
                        c + 1, nullptr) != 0) {
      return nullptr;
    }
    bands[c] = *out;
  }
  VipsImage** coarse = t.Out();
  VipsImage** smooth = t.Out();
  VipsImage** grain = t.Out();
  VipsImage** sum = t.Out();
  VipsImage** photo = t.Out();
  VipsImage** cut = t.Out();
  if (vips_bandjoin(bands, coarse, 3, nullptr) != 0 ||
      vips_resize(*coarse, smooth, 16.0, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0 ||
      vips_gaussnoise(grain, (*smooth)->Xsize, (*smooth)->Ysize, "mean", 0.0, "sigma", 6.0, "seed",
                      4, nullptr) != 0 ||
      vips_add(*smooth, *grain, sum, nullptr) != 0 || vips_cast_uchar(*sum, photo, nullptr) != 0 ||
      vips_crop(*photo, cut, 0, 0, width, height, nullptr) != 0) {
    return nullptr;
  }
  return *cut;
}

// An 8-bit sRGB image's pixels as RGBA, opaque where it has no alpha.
std::vector<uint8_t> Rgba(Images& t, VipsImage* image) {
  VipsImage* in = image;
  if (in->Bands < 3) {
    VipsImage** out = t.Out();
    if (vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return {};
    in = *out;
  }
  if (in->Bands == 3) {
    VipsImage** out = t.Out();
    if (vips_bandjoin_const1(in, out, 255.0, nullptr) != 0) return {};
    in = *out;
  }
  VipsImage** uchar = t.Out();
  if (vips_cast_uchar(in, uchar, nullptr) != 0) return {};
  size_t size = 0;
  void* memory = vips_image_write_to_memory(*uchar, &size);
  if (!memory) return {};
  std::vector<uint8_t> pixels(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  g_free(memory);
  return pixels;
}

}  // namespace

bool MakePhoto(const std::string& path, int width, int height) {
  Images t;
  VipsImage* photo = Photo(t, width, height);
  return photo && vips_jpegsave(photo, path.c_str(), "Q", 90, nullptr) == 0;
}

bool MakeFacePhoto(const std::string& path, const std::string& face, int width, int height) {
  if (VIPS_INIT("korvan-bench") != 0) return false;
  Images t;
  VipsImage** loaded = t.Out();
  VipsImage** enlarged = t.Out();
  VipsImage** placed = t.Out();
  if (!(*loaded = vips_image_new_from_file(face.c_str(), nullptr)) ||
      vips_resize(*loaded, enlarged, static_cast<double>(height) / (*loaded)->Ysize, nullptr) !=
          0) {
    return false;
  }
  VipsArrayDouble* grey = vips_array_double_newv(3, 128.0, 128.0, 128.0);
  const int status =
      vips_embed(*enlarged, placed, (width - (*enlarged)->Xsize) / 2, 0, width, height, "extend",
                 VIPS_EXTEND_BACKGROUND, "background", grey, nullptr);
  vips_area_unref(VIPS_AREA(grey));
  return status == 0 && vips_jpegsave(*placed, path.c_str(), "Q", 90, nullptr) == 0;
}

std::vector<uint8_t> PhotoPixels(int width, int height) {
  Images t;
  VipsImage* photo = Photo(t, width, height);
  return photo ? Rgba(t, photo) : std::vector<uint8_t>{};
}

Pixels FilePixels(const std::string& path, const Crop& crop, pictures::Size size) {
  if (VIPS_INIT("korvan-bench") != 0) return {};
  Images t;
  VipsImage** loaded = t.Out();
  VipsImage** upright = t.Out();
  VipsImage** srgb = t.Out();
  if (!(*loaded = vips_image_new_from_file(path.c_str(), nullptr)) ||
      vips_autorot(*loaded, upright, nullptr) != 0 ||
      vips_colourspace(*upright, srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return {};
  }
  VipsImage* in = *srgb;
  if (crop.width > 0) {
    VipsImage** cut = t.Out();
    if (vips_crop(in, cut, crop.left, crop.top, crop.width, crop.height, nullptr) != 0) return {};
    in = *cut;
  }
  if (size.width <= 0) size = pictures::FitSize(in->Xsize, in->Ysize);
  const int width = size.width, height = size.height;
  VipsImage** resized = t.Out();
  VipsImage** exact = t.Out();
  if (vips_resize(in, resized, static_cast<double>(width) / in->Xsize, "vscale",
                  static_cast<double>(height) / in->Ysize, "kernel", VIPS_KERNEL_LANCZOS3,
                  nullptr) != 0 ||
      vips_embed(*resized, exact, 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
    return {};
  }
  return {width, height, Rgba(t, *exact)};
}

}  // namespace picturebench
