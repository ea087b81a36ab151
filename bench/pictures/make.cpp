// Making benchmark photos with libvips.
#include "bench/pictures/make.h"

#include <vips/vips.h>

namespace picturebench {

bool MakePhoto(const std::string& path, int width, int height) {
  if (VIPS_INIT("korvan-bench") != 0) return false;
  VipsImage* coarse = nullptr;
  VipsImage* smooth = nullptr;
  VipsImage* grain = nullptr;
  VipsImage* sum = nullptr;
  VipsImage* photo = nullptr;
  bool ok = false;
  // Noise at 1/16 of the size, enlarged smoothly: broad areas of colour, like a photo's.
  VipsImage* bands[3] = {nullptr, nullptr, nullptr};
  for (auto& band : bands) {
    if (vips_gaussnoise(&band, width / 16 + 1, height / 16 + 1, "mean", 128.0, "sigma", 60.0,
                        nullptr) != 0) {
      goto done;
    }
  }
  if (vips_bandjoin(bands, &coarse, 3, nullptr) != 0) goto done;
  if (vips_resize(coarse, &smooth, 16.0, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0) goto done;
  if (vips_gaussnoise(&grain, smooth->Xsize, smooth->Ysize, "mean", 0.0, "sigma", 6.0, nullptr)) {
    goto done;
  }
  if (vips_add(smooth, grain, &sum, nullptr) != 0) goto done;
  if (vips_cast_uchar(sum, &photo, nullptr) != 0) goto done;
  {
    VipsImage* cut = nullptr;
    if (vips_crop(photo, &cut, 0, 0, width, height, nullptr) != 0) goto done;
    ok = vips_jpegsave(cut, path.c_str(), "Q", 90, nullptr) == 0;
    g_object_unref(cut);
  }
done:
  for (VipsImage* image : {bands[0], bands[1], bands[2], coarse, smooth, grain, sum, photo}) {
    if (image) g_object_unref(image);
  }
  return ok;
}

}  // namespace picturebench
