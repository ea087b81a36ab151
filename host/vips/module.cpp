// The picture decoder module, run by the decoding helper: the picture's cost checked first (its
// real size, scans and memory), then libvips's own loader for each format, reading from the
// file descriptor it is given, shrinking on load where the format allows, resizing with Lanczos
// to the size that fits the screen (or the longer side asked for), then turning the result
// upright.
#include <gmodule.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/pictures/pictures.h"
#include "host/vips/decoder.h"
#include "host/vips/probe.h"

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
    // libvips loads every module of its modules folder as it starts, and with them the
    // libraries they bring (ImageMagick's, poppler's, ...), blocked or not. It is pointed at a
    // folder below which nothing can exist (/dev/null is no folder), and the one module it
    // needs, the HEIF loader's, is loaded by its own path.
    ::setenv("VIPSHOME", "/dev/null", 1);
    if (VIPS_INIT("korvan") != 0) return;
    const std::string heifModule = std::string(KORVAN_VIPS_LIBDIR) + "/vips-modules-" +
                                   std::to_string(vips_version(0)) + "." +
                                   std::to_string(vips_version(1)) + "/vips-heif.so";
    if (GModule* heif = g_module_open(heifModule.c_str(), G_MODULE_BIND_LAZY)) {
      g_module_make_resident(heif);
    }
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
    // A few workers are enough for one picture on its way to a small screen, and each one's
    // stack is address space the helper's limit leaves to the picture.
    vips_concurrency_set(std::min(vips_concurrency_get(), 4));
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
    case Format::Jpeg:  // the DCT scales by 1/2, 1/4 and 1/8 while decoding
    case Format::Webp:  // scaled while decoding too
      return 8;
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

std::string Pixels(uint64_t width, uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// What the file's own bytes say, read before any decoder of libvips sees it: the size a HEIF
// file's images really have (libvips takes the size a grid states), and a JPEG's scans.
bool CheckBytes(int fd, Format format, vipsmodule::Extent& real, std::string& error) {
  const vipsmodule::ReadAt read = vipsmodule::ReadFromDescriptor(fd);
  if (format == Format::Heif) {
    std::string why;
    const std::optional<vipsmodule::Extent> largest = vipsmodule::HeifLargestImage(read, why);
    if (!largest) {
      error = "not a readable picture: " + why;
      return false;
    }
    real = *largest;
  } else if (format == Format::Jpeg &&
             vipsmodule::JpegScans(read, vipsmodule::kMaxScans) > vipsmodule::kMaxScans) {
    error = "the picture is made of more than " + std::to_string(vipsmodule::kMaxScans) + " scans";
    return false;
  }
  if (real.Pixels() > static_cast<uint64_t>(pictures::kMaxSourcePixels)) {
    error = "the picture has " + Pixels(real.width, real.height) + ", more than 100 million";
    return false;
  }
  return true;
}

// The header: how large the picture is, which way up it is stored, and what decoding it holds
// in memory.
struct Header {
  int width = 0, height = 0;
  int orientation = 1;
  int bands = 0;
  size_t bandBytes = 0;
  // Decoded in several passes over the whole picture (an interlaced PNG, a progressive JPEG),
  // which the decoder holds whole, with room for its passes.
  bool multipass = false;
};

bool Flagged(VipsImage* image, const char* name) {
  int value = 0;
  return vips_image_get_typeof(image, name) != 0 && vips_image_get_int(image, name, &value) == 0 &&
         value != 0;
}

bool ReadHeader(int fd, Format format, Header& header, std::string& error) {
  Image image;
  if (Load(fd, format, 1, true, image.Out())) {
    error = TakeError("not a readable picture");
    return false;
  }
  header.width = image.p->Xsize;
  header.height = image.p->Ysize;
  header.orientation = vips_image_get_orientation(image.p);
  header.bands = image.p->Bands;
  header.bandBytes = static_cast<size_t>(vips_format_sizeof(image.p->BandFmt));
  header.multipass = (format == Format::Jpeg && Flagged(image.p, "jpeg-multiscan")) ||
                     (format == Format::Png && Flagged(image.p, "interlaced"));
  return true;
}

// The pixels and the memory decoding would take, by the larger of the header's size and the
// one the file's bytes told.
bool CheckCost(const Header& header, vipsmodule::Extent real, std::string& error) {
  const uint64_t width = std::max<uint64_t>(static_cast<uint64_t>(header.width), real.width);
  const uint64_t height = std::max<uint64_t>(static_cast<uint64_t>(header.height), real.height);
  if (width * height > static_cast<uint64_t>(pictures::kMaxSourcePixels)) {
    error = "the picture has " + Pixels(width, height) + ", more than 100 million";
    return false;
  }
  const uint64_t bytes = width * height * static_cast<uint64_t>(header.bands) * header.bandBytes *
                         (header.multipass ? 2 : 1);
  if (bytes > vipsmodule::kMaxDecodeBytes) {
    error = "decoding the picture would take about " + std::to_string(bytes >> 20) +
            " MB, more than " + std::to_string(vipsmodule::kMaxDecodeBytes >> 20) + " MB";
    return false;
  }
  return true;
}

// How the picture is brought to the screen: the size it ends at once upright, the size it is
// resized to before it is turned, and how much smaller than stored it is decoded.
struct Plan {
  bool turned = false;
  pictures::Size fit;     // upright, on the screen
  pictures::Size target;  // as stored, resized
  int shrink = 1;
  bool thumbnail = false;
};

// The upright picture at most maxSide long on its longer side, in its own square pixels.
pictures::Size WithinSide(int width, int height, int maxSide) {
  const int longer = std::max(width, height);
  if (longer <= maxSide) return {width, height};
  const double scale = static_cast<double>(maxSide) / longer;
  return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, maxSide),
          std::clamp(static_cast<int>(std::lround(height * scale)), 1, maxSide)};
}

// The shrink on load (a power of two up to maxShrink) that still leaves at least `fit`.
int ShrinkFor(int width, int height, pictures::Size fit, int maxShrink) {
  int shrink = 1;
  while (shrink * 2 <= maxShrink && int64_t{fit.width} * shrink * 2 <= width &&
         int64_t{fit.height} * shrink * 2 <= height) {
    shrink *= 2;
  }
  return shrink;
}

Plan PlanShrink(const Header& header, Format format, int maxSide) {
  Plan plan;
  plan.turned = Turned(header.orientation);
  const int uprightWidth = plan.turned ? header.height : header.width;
  const int uprightHeight = plan.turned ? header.width : header.height;
  if (maxSide > 0) {
    // The least shrink on load that brings the picture within the side, where the format has
    // one: decoding a 12-megapixel JPEG at half its size takes a quarter of the time, and
    // leaves at least half the side asked for.
    const int longer = std::max(uprightWidth, uprightHeight);
    plan.shrink = 1;
    while (plan.shrink * 2 <= MaxShrink(format) &&
           (longer + plan.shrink - 1) / plan.shrink > maxSide) {
      plan.shrink *= 2;
    }
    const int s = plan.shrink;
    plan.fit = (longer + s - 1) / s <= maxSide
                   ? pictures::Size{(uprightWidth + s - 1) / s, (uprightHeight + s - 1) / s}
                   : WithinSide(uprightWidth, uprightHeight, maxSide);
    plan.shrink = ShrinkFor(uprightWidth, uprightHeight, plan.fit, MaxShrink(format));
  } else {
    plan.fit = pictures::FitSize(uprightWidth, uprightHeight);
    plan.shrink = ShrinkFor(uprightWidth, uprightHeight, plan.fit, MaxShrink(format));
  }
  // Resized before it is turned, so only the small picture is held whole.
  plan.target = plan.turned ? pictures::Size{plan.fit.height, plan.fit.width} : plan.fit;
  return plan;
}

// HEIF has no decoding at a reduced size, but a phone's photo carries a small picture of itself:
// when that is at least as large as the screen needs and of the same shape, it is decoded instead
// of the main picture (48 million pixels would take some 400 MB).
bool ThumbnailSuffices(int fd, const Header& header, const Plan& plan) {
  Image small;
  const bool suffices =
      Load(fd, Format::Heif, 1, true, small.Out(), true) == 0 && small.p->Xsize < header.width &&
      small.p->Xsize >= plan.target.width && small.p->Ysize >= plan.target.height &&
      std::abs(static_cast<double>(small.p->Xsize) * header.height / small.p->Ysize / header.width -
               1) < 0.02;
  vips_error_clear();
  return suffices;
}

// Replaces the image by what an operation made of it; false (and the image kept) on failure.
template <typename Op>
bool Step(Image& image, Op op) {
  Image t;
  if (op(image.p, t.Out())) return false;
  std::swap(image.p, t.p);
  return true;
}

// The decoded picture to 8-bit RGBA at the target size, in memory. Alpha is premultiplied for
// the resize, so transparent pixels lend no colour to their neighbours.
bool Convert(Image& image, pictures::Size target, std::string& error) {
  ToSrgbByProfile(image);
  if (!ToRgba(image)) {
    error = TakeError("unusable colours");
    return false;
  }
  const bool alpha = image.p->Bands == 4;
  if (alpha && !Step(image, [](VipsImage* in, VipsImage** out) {
        return vips_premultiply(in, out, nullptr);
      })) {
    error = TakeError("alpha");
    return false;
  }
  const double hscale = static_cast<double>(target.width) / image.p->Xsize;
  const double vscale = static_cast<double>(target.height) / image.p->Ysize;
  if (!Step(image, [&](VipsImage* in, VipsImage** out) {
        return vips_resize(in, out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3,
                           nullptr);
      })) {
    error = TakeError("the picture could not be read");
    return false;
  }
  const bool opaque =
      alpha ? Step(image, [](VipsImage* in,
                             VipsImage** out) { return vips_unpremultiply(in, out, nullptr); }) &&
                  Step(image, [](VipsImage* in,
                                 VipsImage** out) { return vips_cast_uchar(in, out, nullptr); })
            : Step(image, [](VipsImage* in, VipsImage** out) {
                return vips_bandjoin_const1(in, out, 255, nullptr);
              });
  if (!opaque) {
    error = TakeError("alpha");
    return false;
  }
  // Decoding happens here: the whole chain runs once into memory. After a first failure in a
  // run, libvips may hand back an image even though tiles failed; its error buffer (empty when
  // decoding began) still tells.
  Image copy(vips_image_copy_memory(image.p));
  if (!copy.p || *vips_error_buffer() != '\0') {
    error = TakeError("the picture could not be read");
    return false;
  }
  std::swap(image.p, copy.p);
  return true;
}

// The small picture turned upright, at exactly the fitted size.
bool Orient(Image& image, int orientation, pictures::Size fit, std::string& error) {
  if (orientation != 1) {
    vips_image_set_int(image.p, VIPS_META_ORIENTATION, orientation);
    if (!Step(image,
              [](VipsImage* in, VipsImage** out) { return vips_autorot(in, out, nullptr); })) {
      error = TakeError("turning");
      return false;
    }
  }
  // Rounding inside the resize may leave a pixel more or less: cut or pad to the fitted size.
  if ((image.p->Xsize != fit.width || image.p->Ysize != fit.height) &&
      !Step(image, [&](VipsImage* in, VipsImage** out) {
        return vips_gravity(in, out, VIPS_COMPASS_DIRECTION_CENTRE, fit.width, fit.height, "extend",
                            VIPS_EXTEND_COPY, nullptr);
      })) {
    error = TakeError("resizing");
    return false;
  }
  return true;
}

void Decode(int fd, Format format, int maxSide, vipsmodule::Result& result) {
  vipsmodule::Extent real;
  Header header;
  if (!CheckBytes(fd, format, real, result.error) ||
      !ReadHeader(fd, format, header, result.error) || !CheckCost(header, real, result.error)) {
    return;
  }
  Plan plan = PlanShrink(header, format, maxSide);
  result.uprightWidth = plan.turned ? header.height : header.width;
  result.uprightHeight = plan.turned ? header.width : header.height;
  if (format == Format::Heif) plan.thumbnail = ThumbnailSuffices(fd, header, plan);

  Image image;
  if (Load(fd, format, plan.shrink, false, image.Out(), plan.thumbnail)) {
    result.error = TakeError("not a readable picture");
    return;
  }
  result.decodedWidth = image.p->Xsize;
  result.decodedHeight = image.p->Ysize;
  if (!Convert(image, plan.target, result.error) ||
      !Orient(image, header.orientation, plan.fit, result.error)) {
    return;
  }
  size_t size = 0;
  void* bytes = vips_image_write_to_memory(image.p, &size);
  if (!bytes || size != static_cast<size_t>(plan.fit.width) * plan.fit.height * 4) {
    g_free(bytes);
    result.error = TakeError("the picture could not be read");
    return;
  }
  result.rgba.assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
  g_free(bytes);
  result.width = plan.fit.width;
  result.height = plan.fit.height;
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
  if (request.maxSide < 0 || request.maxSide > vipsmodule::kMaxSide) {
    result.error = "the picture decoder cannot give a picture that long";
    return;
  }
  // Nothing may unwind out of the module: a failed allocation or libheif's exceptions become a
  // reason the helper sends back.
  try {
    if (!Start(result.error)) return;
    vips_error_clear();
    Decode(request.fd, request.format, request.maxSide, result);
  } catch (const std::exception& e) {
    result = {};
    result.error = std::string("the picture decoder failed: ") + e.what();
  } catch (...) {
    result = {};
    result.error = "the picture decoder failed";
  }
  vips_error_clear();
}
