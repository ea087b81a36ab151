// The libvips decoder module through its loader: each allowed format by its own loader, the
// orientation tag honoured, the size fitted, bad input and pictures that would cost too much
// refused with a reason, and of libvips's own modules only the HEIF loader's loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "host/pictures/pictures.h"
#include "host/vips/loader.h"
#include "tests/support/support.h"

namespace {

using vipsmodule::Format;

const std::string kDir = KORVAN_FIXTURES "/pictures/";

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A file in a fresh temporary folder, for pictures made in the test.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/korvan-pictures-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  const std::string& Dir() const { return dir_; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::string dir_;
};

vipsmodule::Loader& Module() {
  static vipsmodule::Loader loader;
  return loader;
}

vipsmodule::Result Decode(const std::string& path, Format format, int maxSide = 0) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  vipsmodule::Result result = Module().Decode(fd, format, {}, maxSide);
  ::close(fd);
  return result;
}

TEST(PhotoDecoder, EachFormatByItsOwnLoaderAtTheFittedSize) {
  struct Case {
    const char* file;
    Format format;
  };
  const Case cases[] = {
      {"face.png", Format::Png},
      {"face.webp", Format::Webp},
      {"face.tif", Format::Tiff},
      {"face.heic", Format::Heif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const vipsmodule::Result r = Decode(kDir + c.file, c.format);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(pictures::Size({r.width, r.height}), pictures::FitSize(96, 72));
    ASSERT_EQ(r.rgba.size(), static_cast<size_t>(r.width) * r.height * 4);
    // The middle of the face is skin: more red than blue, fully opaque.
    const uint8_t* p =
        &r.rgba[(static_cast<size_t>(r.height / 2 + 12) * r.width + r.width / 2) * 4];
    EXPECT_GT(p[0], p[2] + 40);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(PhotoDecoder, LargePicturesAreDecodedAtAReducedSizeWhereTheFormatAllows) {
  struct Case {
    const char* file;
    Format format;
    pictures::Size decoded;
    pictures::Size fitted;
  };
  const Case cases[] = {
      // 1280 x 960 fits the screen at 320 x 200: the JPEG decodes at a quarter.
      {"large.jpg", Format::Jpeg, {320, 240}, {320, 200}},
      // 1600 x 1200 with a 400 x 300 thumbnail, large enough for the screen.
      {"phone.heic", Format::Heif, {400, 300}, {320, 200}},
      // A HEIF without a thumbnail, and a PNG, decode whole.
      {"face.heic", Format::Heif, {96, 72}, {115, 72}},
      {"face.png", Format::Png, {96, 72}, {115, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const vipsmodule::Result r = Decode(kDir + c.file, c.format);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(pictures::Size({r.decodedWidth, r.decodedHeight}), c.decoded);
    EXPECT_EQ(pictures::Size({r.width, r.height}), c.fitted);
  }
}

// Crops are chosen in the photo's own pixels: asked for a longer side, the decoder gives the
// upright photo at most that long (and at least half of it where the photo is longer), never
// enlarged, and tells its whole upright size.
TEST(PhotoDecoder, AskedForALongerSideThePhotoKeepsItsShapeAndTellsItsSize) {
  struct Case {
    const char* file;
    Format format;
    int maxSide;
    pictures::Size decoded, result, upright;
  };
  const Case cases[] = {
      {"large.jpg", Format::Jpeg, 2048, {1280, 960}, {1280, 960}, {1280, 960}},
      // Shrunk by two on load, which leaves exactly the size asked for.
      {"large.jpg", Format::Jpeg, 640, {640, 480}, {640, 480}, {1280, 960}},
      // The least shrink on load that brings it within the side, rather than a resize.
      {"large.jpg", Format::Jpeg, 500, {320, 240}, {320, 240}, {1280, 960}},
      {"large.jpg", Format::Jpeg, 1279, {640, 480}, {640, 480}, {1280, 960}},
      // The thumbnail is taken when it is large enough.
      {"phone.heic", Format::Heif, 400, {400, 300}, {400, 300}, {1600, 1200}},
      {"phone.heic", Format::Heif, 800, {1600, 1200}, {800, 600}, {1600, 1200}},
      // Stored 48 x 32, turned: the upright size.
      {"turned.jpg", Format::Jpeg, 2048, {48, 32}, {32, 48}, {32, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.maxSide));
    const vipsmodule::Result r = Decode(kDir + c.file, c.format, c.maxSide);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(pictures::Size({r.decodedWidth, r.decodedHeight}), c.decoded);
    EXPECT_EQ(pictures::Size({r.width, r.height}), c.result);
    EXPECT_EQ(pictures::Size({r.uprightWidth, r.uprightHeight}), c.upright);
    EXPECT_EQ(r.rgba.size(), static_cast<size_t>(r.width) * r.height * 4);
  }
  // Red on top of the upright turned photo.
  const vipsmodule::Result turned = Decode(kDir + "turned.jpg", Format::Jpeg, 2048);
  ASSERT_EQ(turned.width, 32);
  EXPECT_GT(turned.rgba[(4 * 32 + 16) * 4], turned.rgba[(4 * 32 + 16) * 4 + 2] + 100);
  // The screen's size stays the default, and a side beyond what the helper may hold is refused.
  EXPECT_EQ(Decode(kDir + "large.jpg", Format::Jpeg).uprightWidth, 1280);
  const vipsmodule::Result tooLong =
      Decode(kDir + "large.jpg", Format::Jpeg, vipsmodule::kMaxSide + 1);
  EXPECT_EQ(tooLong.width, 0);
  EXPECT_NE(tooLong.error, "");
}

TEST(PhotoDecoder, AColourProfileOfItsOwnIsTurnedIntoSrgb) {
  // (200, 100, 50) with wide-gamut primaries is a more saturated orange in sRGB.
  const vipsmodule::Result r = Decode(kDir + "wide.png", Format::Png);
  ASSERT_EQ(r.error, "");
  const uint8_t* p = &r.rgba[(static_cast<size_t>(r.height / 2) * r.width + r.width / 2) * 4];
  EXPECT_GE(p[0], 210);
  EXPECT_LE(p[2], 40);
}

TEST(PhotoDecoder, OrientationSixIsTurnedUpright) {
  const vipsmodule::Result r = Decode(kDir + "turned.jpg", Format::Jpeg);
  ASSERT_EQ(r.error, "");
  // Stored 48 x 32, upright 32 x 48, then enlarged to cover the frame.
  EXPECT_EQ(pictures::Size({r.width, r.height}), pictures::FitSize(32, 48));
  auto at = [&](int x, int y) { return &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4]; };
  const uint8_t* top = at(r.width / 2, r.height / 8);
  const uint8_t* bottom = at(r.width / 2, r.height * 7 / 8);
  EXPECT_GT(top[0], top[2] + 100) << "red on top";
  EXPECT_GT(bottom[2], bottom[0] + 100) << "blue below";
}

TEST(PhotoDecoder, BadInputIsRefusedWithAReason) {
  Scratch scratch;
  const std::vector<uint8_t> png = ReadAll(kDir + "face.png");
  const std::vector<uint8_t> half(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  // A PNG header announcing 20000 x 20000 pixels (400 million): refused before decoding.
  std::vector<uint8_t> huge = png;
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;
  const uLong crc = crc32(0, &huge[12], 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Format format;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"truncated.png", half, Format::Png, ""},
      {"text.png", ReadAll(kDir + "rgb.txt"), Format::Png, ""},
      {"png-as.jpg", png, Format::Jpeg, ""},
      {"empty.tif", {}, Format::Tiff, ""},
      {"huge.png", huge, Format::Png, "100 million"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vipsmodule::Result r = Decode(scratch.Write(c.name, c.bytes), c.format);
    EXPECT_EQ(r.width, 0);
    EXPECT_TRUE(r.rgba.empty());
    EXPECT_NE(r.error, "");
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

// Damaged pictures of every format, cut and with bytes changed: each comes out as a picture the
// program reads, or as a reason; nothing crashes or hangs.
TEST(PhotoDecoder, DamagedPicturesGiveAPictureOrAReason) {
  Scratch scratch;
  std::mt19937 random(15);
  const std::pair<const char*, Format> files[] = {{"face.png", Format::Png},
                                                  {"turned.jpg", Format::Jpeg},
                                                  {"face.webp", Format::Webp},
                                                  {"face.tif", Format::Tiff},
                                                  {"face.heic", Format::Heif}};
  int made = 0, reasons = 0;
  for (const auto& [file, format] : files) {
    const std::vector<uint8_t> original = ReadAll(kDir + file);
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> bytes = original;
      if (round % 3 == 0) bytes.resize(16 + random() % (bytes.size() - 16));
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int k = 0; k < changes && round % 3 != 0; ++k) {
        bytes[8 + random() % (bytes.size() - 8)] = static_cast<uint8_t>(random());
      }
      SCOPED_TRACE(std::string(file) + ", round " + std::to_string(round));
      const vipsmodule::Result r = Decode(scratch.Write("damaged", bytes), format);
      if (r.width == 0) {
        EXPECT_NE(r.error, "");
        ++reasons;
        continue;
      }
      ++made;
      ASSERT_EQ(r.rgba.size(), static_cast<size_t>(r.width) * r.height * 4);
      EXPECT_LE(r.width, pictures::kScreenWidth);
      EXPECT_LE(r.height, pictures::kScreenHeight);
    }
  }
  // Both endings occur, so the damage reached the decoders.
  EXPECT_GT(made, 0);
  EXPECT_GT(reasons, 0);
}

TEST(PhotoDecoder, PicturesThatCostFarMoreThanTheySayAreRefusedBeforeDecoding) {
  Scratch scratch;
  ASSERT_TRUE(testsupport::MakeCraftedPictures(scratch.Dir()));
  struct Case {
    const char* file;
    Format format;
    const char* reason;
  };
  const Case cases[] = {
      // 2.5 KB whose size field says 320 x 200.
      {"grid.heic", Format::Heif, "the picture has 15872 x 15872 pixels, more than 100 million"},
      {"scans.jpg", Format::Jpeg, "the picture is made of more than 100 scans"},
      // 4800 x 3600 x 4 bands x 2 bytes, twice over for the passes.
      {"interlaced16.png", Format::Png,
       "decoding the picture would take about 263 MB, more than 256 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const vipsmodule::Result r = Decode(scratch.Dir() + "/" + c.file, c.format);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.error, c.reason);
  }
}

// libvips loads the modules of its folder as it starts, with the libraries they bring
// (ImageMagick's, poppler's, ...). The module, opened in this process, decodes a HEIF picture
// and a PNG; then only the HEIF loader's module is mapped, and none of those libraries.
TEST(PhotoDecoder, OfLibvipsModulesOnlyTheHeifLoadersIsLoaded) {
  void* module = ::dlopen(KORVAN_VIPS_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<vipsmodule::Entry>(::dlsym(module, vipsmodule::kEntryName));
  ASSERT_NE(entry, nullptr);
  for (const auto& [file, format] :
       {std::pair{"face.heic", Format::Heif}, std::pair{"face.png", Format::Png}}) {
    const int fd = ::open((kDir + file).c_str(), O_RDONLY | O_CLOEXEC);
    vipsmodule::Request request;
    request.fd = fd;
    request.format = format;
    vipsmodule::Result result;
    entry(request, result);
    ::close(fd);
    EXPECT_EQ(result.error, "") << file;
  }
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> modules, libraries;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (line.find("/vips-modules-") != std::string::npos) modules.insert(name);
    for (const char* library : {"libMagick", "libpoppler", "libopenslide", "libjxl"}) {
      if (name.starts_with(library)) libraries.insert(name);
    }
  }
  EXPECT_EQ(modules, std::set<std::string>{"vips-heif.so"});
  EXPECT_EQ(libraries, std::set<std::string>{});
}

TEST(PhotoDecoder, AMissingModuleIsAReasonNotACrash) {
  vipsmodule::Loader loader("/nonexistent/korvan-vips.so");
  const vipsmodule::Result r = loader.Decode(-1, Format::Png);
  EXPECT_EQ(r.width, 0);
  EXPECT_NE(r.error.find("cannot start the picture decoder /nonexistent/korvan-decode"),
            std::string::npos)
      << r.error;
}

}  // namespace
