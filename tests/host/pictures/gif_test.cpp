// The GIF87a files the picture core writes, read back by the program's decoder and by giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/gifcore.h"
#include "host/pictures/pictures.h"
#include "tests/host/pictures/rgba.h"

namespace {

using pictures::Indexed;
using pictures::Mode;
using namespace picturetest;

struct Decoded {
  app::gif::Verdict verdict;
  app::gif::Header header;
  std::unique_ptr<app::gif::Screen> screen = std::make_unique<app::gif::Screen>();
};

Decoded DecodeWithProgram(const std::vector<uint8_t>& file) {
  app::BuildDecoderTables();
  Decoded d;
  d.screen->fill(0xEE);
  d.verdict = app::gif::DecodeBytes(file, d.header, *d.screen, [](const std::string&) {
    ADD_FAILURE() << "the version question was asked";
    return false;
  });
  return d;
}

int ReadFromBytes(GifFileType* gif, GifByteType* data, int count) {
  auto* in = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
  const int n = static_cast<int>(std::min<size_t>(count, in->first->size() - in->second));
  std::copy_n(in->first->data() + in->second, n, data);
  in->second += n;
  return n;
}

// giflib's reading of the whole screen.
std::vector<uint8_t> DecodeWithGiflib(const std::vector<uint8_t>& file) {
  std::pair<const std::vector<uint8_t>*, size_t> in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadFromBytes, &error);
  EXPECT_NE(gif, nullptr);
  if (!gif) return {};
  std::vector<uint8_t> screen;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    screen.assign(64000, static_cast<uint8_t>(gif->SBackGroundColor));
    const GifImageDesc& d = gif->SavedImages[0].ImageDesc;
    for (int k = 0; k < d.Width * d.Height; ++k) {
      screen[(d.Top + k / d.Width) * 320 + d.Left + k % d.Width] =
          gif->SavedImages[0].RasterBits[k];
    }
  } else {
    ADD_FAILURE() << "giflib: " << GifErrorString(gif->Error);
  }
  DGifCloseFile(gif, &error);
  return screen;
}

TEST(PhotoGif, TheProgramAndGiflibReadBackWhatWasWritten) {
  struct Case {
    const char* name;
    Rgba rgba;
    int width, height;
    Mode mode;
  };
  const Case cases[] = {
      {"one pixel", Solid(1, 1, 10, 200, 30), 1, 1, Mode::Own},
      {"flat screen, long strings", Solid(320, 200, 0, 255, 0), 320, 200, Mode::Game},
      {"noise, the string table fills and starts again", Noise(320, 200, 3), 320, 200, Mode::Own},
      {"dithered gradient", Gradient(213, 200), 213, 200, Mode::Game},
      {"frame-sized", Noise(71, 54, 9), 71, 54, Mode::Game},
      {"odd size", Gradient(97, 13), 97, 13, Mode::Own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Indexed picture = pictures::Convert(c.rgba, c.width, c.height, c.mode);
    const std::vector<uint8_t> file = pictures::EncodeGif(picture);
    const Decoded d = DecodeWithProgram(file);
    ASSERT_EQ(d.verdict, app::gif::Verdict::Ok);
    EXPECT_EQ(d.header.signature, "GIF87a");
    EXPECT_EQ(d.header.bitsPerPixel, 8);
    EXPECT_EQ(d.header.background, picture.background);
    for (int k = 0; k < 256; ++k) {
      const auto& colour = picture.palette[k];
      ASSERT_EQ(d.header.palette[k], colour[0] + 256 * colour[1] + 65536 * colour[2]) << k;
    }
    const std::vector<uint8_t> want = picture.Screen();
    for (size_t a = 0; a < want.size(); ++a) {
      ASSERT_EQ((*d.screen)[a], want[a]) << "program, pixel " << a;
    }
    EXPECT_EQ(DecodeWithGiflib(file), want);
  }
}

TEST(PhotoGif, AnEmptyPictureIsOneBackgroundPixel) {
  const Indexed picture = pictures::Convert({}, 0, 0, Mode::Game);
  const Decoded d = DecodeWithProgram(pictures::EncodeGif(picture));
  ASSERT_EQ(d.verdict, app::gif::Verdict::Ok);
  for (uint8_t p : *d.screen) ASSERT_EQ(p, 208);
}

TEST(PhotoGif, TheBadFileIsShortNotEmptyAndRefused) {
  const std::vector<uint8_t> file = pictures::BadGif();
  EXPECT_FALSE(file.empty());
  EXPECT_LT(file.size(), 32u);
  const Decoded d = DecodeWithProgram(file);
  EXPECT_EQ(d.verdict, app::gif::Verdict::BadFile);
  EXPECT_EQ(app::gif::VerdictMessage(d.verdict), "Bad file.");
}

}  // namespace
