// The picture decoder module: libvips's own loader for each format, reading from the file
// descriptor it is given, shrinking on load where the format allows, resizing with Lanczos to
// the size that fits the screen, then turning the small result upright.
#include <unistd.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/pictures/pictures.h"
#include "host/vips/decoder.h"

namespace {

using vipsmodule::Format;

// Holds a libvips object for the length of a scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** Out() {
    if (p) g_object_unref(p);
    p = nullptr;
    return &p;
  }
};
using Image = Ref<VipsImage>;

bool Start(std::string& error) {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("korvan") != 0) return;
    // libvips keeps worker threads between pictures; they are stopped before the program ends,
    // so nothing runs while the process winds down (a leak check would otherwise meet them).
    std::atexit([] { vips_shutdown(); });
    // Only the five loaders named below may run, whatever else libvips carries: every other
    // loader (the generic ones, ImageMagick's, those for text and documents) is blocked.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* name : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadWebp",
                             "VipsForeignLoadHeif", "VipsForeignLoadTiff"}) {
      vips_operation_block_set(name, FALSE);
    }
    // Each picture is decoded once and kept by the caller; nothing to cache here.
    vips_cache_set_max(0);
    // Its warnings repeat what the error says; the caller reports the reason once.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
    started = true;
  });
  if (!started) error = "libvips did not start";
  return started;
}

std::string TakeError(const char* what) {
  std::string message = vips_error_buffer();
  vips_error_clear();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  const size_t line = message.find('\n');
  if (line != std::string::npos) message.resize(line);
  return message.empty() ? std::string(what) : std::string(what) + ": " + message;
}

// Runs the format's loader on a fresh source read from the start of fd. shrink > 1 asks the
// loader to decode at a reduced size where the format can; thumbnail asks a HEIF file for the
// smaller picture it may carry besides the main one.
int Load(int fd, Format format, int shrink, bool header, VipsImage** out, bool thumbnail = false) {
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    vips_error("korvan", "the file cannot be read from its start");
    return -1;
  }
  Ref<VipsSource> source(vips_source_new_from_descriptor(fd));
  if (!source.p) return -1;
  const VipsAccess access = header ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL;
  const VipsFailOn fail = VIPS_FAIL_ON_TRUNCATED;
  int status = -1;
  switch (format) {
    case Format::Jpeg:
      status = vips_jpegload_source(source.p, out, "access", access, "fail_on", fail, "shrink",
                                    shrink, nullptr);
      break;
    case Format::Png:
      status = vips_pngload_source(source.p, out, "access", access, "fail_on", fail, nullptr);
      break;
    case Format::Webp:
      status = vips_webpload_source(source.p, out, "access", access, "fail_on", fail, "scale",
                                    1.0 / shrink, nullptr);
      break;
    case Format::Heif:
      status = vips_heifload_source(source.p, out, "access", access, "fail_on", fail, "thumbnail",
                                    thumbnail ? TRUE : FALSE, nullptr);
      break;
    case Format::Tiff:
      status = vips_tiffload_source(source.p, out, "access", access, "fail_on", fail, nullptr);
      break;
    default:
      vips_error("korvan", "unknown picture format");
      break;
  }
  // A header read that succeeds may still leave messages behind (libheif looks past the end of
  // the file); only what goes wrong while decoding counts from here on.
  if (status == 0) vips_error_clear();
  return status;
}

int MaxShrink(Format format) {
  switch (format) {
    case Format::Jpeg:
      return 8;  // the DCT scales by 1/2, 1/4 and 1/8 while decoding
    case Format::Webp:
      return 8;  // scaled while decoding too
    default:
      return 1;
  }
}

bool Turned(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// A picture with a colour profile of its own (a phone's wide-gamut photo) is turned into sRGB
// through it; one whose profile cannot be used goes on as if it had none.
void ToSrgbByProfile(Image& image) {
  if (vips_image_get_typeof(image.p, VIPS_META_ICC_NAME) == 0) return;
  Image t;
  if (vips_icc_transform(image.p, t.Out(), "srgb", "embedded", TRUE, "intent",
                         VIPS_INTENT_PERCEPTUAL, "depth", 8, nullptr) == 0) {
    std::swap(image.p, t.p);
  }
  vips_error_clear();
}

// To 8-bit sRGB with an alpha band.
bool ToRgba(Image& image) {
  Image t;
  if (vips_image_get_interpretation(image.p) != VIPS_INTERPRETATION_sRGB ||
      image.p->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_colourspace(image.p, t.Out(), VIPS_INTERPRETATION_sRGB, nullptr)) return false;
    std::swap(image.p, t.p);
  }
  if (image.p->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(image.p, t.Out(), nullptr)) return false;
    std::swap(image.p, t.p);
  }
  if (image.p->Bands > 4) {
    if (vips_extract_band(image.p, t.Out(), 0, "n", 4, nullptr)) return false;
    std::swap(image.p, t.p);
  } else if (image.p->Bands == 2) {
    // Grey and alpha that the colour conversion left as they were.
    Image grey, alpha;
    if (vips_extract_band(image.p, grey.Out(), 0, nullptr) ||
        vips_extract_band(image.p, alpha.Out(), 1, nullptr)) {
      return false;
    }
    VipsImage* bands[] = {grey.p, grey.p, grey.p, alpha.p};
    if (vips_bandjoin(bands, t.Out(), 4, nullptr)) return false;
    std::swap(image.p, t.p);
  } else if (image.p->Bands == 1) {
    VipsImage* bands[] = {image.p, image.p, image.p};
    if (vips_bandjoin(bands, t.Out(), 3, nullptr)) return false;
    std::swap(image.p, t.p);
  }
  return true;
}

void Decode(int fd, Format format, vipsmodule::Result& result) {
  // The header first: size and orientation decide how much to decode.
  int width = 0, height = 0, orientation = 1;
  {
    Image header;
    if (Load(fd, format, 1, true, header.Out())) {
      result.error = TakeError("not a readable picture");
      return;
    }
    width = header.p->Xsize;
    height = header.p->Ysize;
    orientation = vips_image_get_orientation(header.p);
  }
  if (int64_t{width} * height > pictures::kMaxSourcePixels) {
    result.error = "the picture has " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels, more than 100 million";
    return;
  }
  const bool turned = Turned(orientation);
  const int uprightWidth = turned ? height : width;
  const int uprightHeight = turned ? width : height;
  const pictures::Size fit = pictures::FitSize(uprightWidth, uprightHeight);
  const int shrink = pictures::LoadShrink(uprightWidth, uprightHeight, MaxShrink(format));

  // Resized before it is turned, so only the small picture is held whole.
  const int targetWidth = turned ? fit.height : fit.width;
  const int targetHeight = turned ? fit.width : fit.height;

  // HEIF has no decoding at a reduced size, but a phone's photo carries a small picture of
  // itself: when that is at least as large as the screen needs, it is decoded instead of the
  // main picture (48 million pixels would take some 400 MB).
  bool thumbnail = false;
  if (format == Format::Heif) {
    Image small;
    if (Load(fd, format, 1, true, small.Out(), true) == 0 && small.p->Xsize < width &&
        small.p->Xsize >= targetWidth && small.p->Ysize >= targetHeight &&
        std::abs(static_cast<double>(small.p->Xsize) * height / small.p->Ysize / width - 1) <
            0.02) {
      thumbnail = true;
    }
    vips_error_clear();
  }

  Image image;
  if (Load(fd, format, shrink, false, image.Out(), thumbnail)) {
    result.error = TakeError("not a readable picture");
    return;
  }
  result.decodedWidth = image.p->Xsize;
  result.decodedHeight = image.p->Ysize;
  ToSrgbByProfile(image);
  if (!ToRgba(image)) {
    result.error = TakeError("unusable colours");
    return;
  }
  const bool alpha = image.p->Bands == 4;
  Image t;
  if (alpha) {
    if (vips_premultiply(image.p, t.Out(), nullptr)) return void(result.error = TakeError("alpha"));
    std::swap(image.p, t.p);
  }
  const double hscale = static_cast<double>(targetWidth) / image.p->Xsize;
  const double vscale = static_cast<double>(targetHeight) / image.p->Ysize;
  if (vips_resize(image.p, t.Out(), hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3,
                  nullptr)) {
    result.error = TakeError("the picture could not be read");
    return;
  }
  std::swap(image.p, t.p);
  if (alpha) {
    if (vips_unpremultiply(image.p, t.Out(), nullptr)) {
      return void(result.error = TakeError("alpha"));
    }
    std::swap(image.p, t.p);
    if (vips_cast_uchar(image.p, t.Out(), nullptr)) return void(result.error = TakeError("alpha"));
    std::swap(image.p, t.p);
  } else {
    if (vips_bandjoin_const1(image.p, t.Out(), 255, nullptr)) {
      return void(result.error = TakeError("alpha"));
    }
    std::swap(image.p, t.p);
  }
  // Decoding happens here: the whole chain runs once into memory. After a first failure in a
  // run, libvips may hand back an image even though tiles failed; its error buffer (empty when
  // decoding began) still tells.
  {
    Image copy(vips_image_copy_memory(image.p));
    if (!copy.p || *vips_error_buffer() != '\0') {
      return void(result.error = TakeError("the picture could not be read"));
    }
    std::swap(image.p, copy.p);
  }
  if (orientation != 1) {
    vips_image_set_int(image.p, VIPS_META_ORIENTATION, orientation);
    if (vips_autorot(image.p, t.Out(), nullptr)) return void(result.error = TakeError("turning"));
    std::swap(image.p, t.p);
  }
  // Rounding inside the resize may leave a pixel more or less: cut or pad to the fitted size.
  if (image.p->Xsize != fit.width || image.p->Ysize != fit.height) {
    if (vips_gravity(image.p, t.Out(), VIPS_COMPASS_DIRECTION_CENTRE, fit.width, fit.height,
                     "extend", VIPS_EXTEND_COPY, nullptr)) {
      return void(result.error = TakeError("resizing"));
    }
    std::swap(image.p, t.p);
  }
  size_t size = 0;
  void* bytes = vips_image_write_to_memory(image.p, &size);
  if (!bytes || size != static_cast<size_t>(fit.width) * fit.height * 4) {
    g_free(bytes);
    result.error = TakeError("the picture could not be read");
    return;
  }
  result.rgba.assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
  g_free(bytes);
  result.width = fit.width;
  result.height = fit.height;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int korvan_decoder_version() {
  return vipsmodule::kVersion;
}

extern "C" __attribute__((visibility("default"))) void korvan_decode_picture(
    const vipsmodule::Request& request, vipsmodule::Result& result) {
  result = {};
  if (request.version != vipsmodule::kVersion) {
    result.error = "the picture decoder does not match this program";
    return;
  }
  // Nothing may unwind out of the module: the program links its own C++ runtime.
  try {
    if (!Start(result.error)) return;
    vips_error_clear();
    Decode(request.fd, request.format, result);
  } catch (const std::exception& e) {
    result = {};
    result.error = std::string("the picture decoder failed: ") + e.what();
  } catch (...) {
    result = {};
    result.error = "the picture decoder failed";
  }
  vips_error_clear();
}
