// The picture core: where a picture goes on the screen, the colours it gets in each mode, and
// the GIF87a files it writes, read back by the program's decoder and by giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "app/gifcore.h"
#include "gamecolours/gamecolours.h"
#include "host/pictures/pictures.h"

namespace {

using pictures::Indexed;
using pictures::Mode;
using pictures::Size;
using Rgba = std::vector<uint8_t>;

// Gives four bytes per pixel in the order red, green, blue, alpha, row after row, the layout
// pictures::Convert is handed throughout these tests. Alpha is opaque unless a caller says
// otherwise.
Rgba Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Rgba out;
  for (int i = 0; i < width * height; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

Rgba Noise(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  Rgba out(static_cast<size_t>(width) * height * 4);
  // Every fourth byte is alpha and stays at 255, so noise never makes a pixel transparent. The
  // standard fixes the sequence of mt19937, so one seed gives the same picture on every run.
  for (size_t i = 0; i < out.size(); ++i) out[i] = i % 4 == 3 ? 255 : random() & 0xFF;
  return out;
}

// A smooth picture with many colours: red across, green down, blue by the sum.
Rgba Gradient(int width, int height) {
  Rgba out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Dividing by width - 1 lets the last column reach 255, and the max keeps a picture one
      // pixel wide from dividing by zero. Blue divides by the full sum, so it ends just short: at
      // 300 x 200 the last pixel has 498 * 255 / 500 = 253.
      out.insert(out.end(), {static_cast<uint8_t>(x * 255 / std::max(width - 1, 1)),
                             static_cast<uint8_t>(y * 255 / std::max(height - 1, 1)),
                             static_cast<uint8_t>((x + y) * 255 / (width + height)), 255});
    }
  }
  return out;
}

struct Decoded {
  app::gif::Verdict verdict;
  app::gif::Header header;
  // Held by pointer, so handing a Decoded back from a function moves the pointer and not the
  // screen's contents.
  std::unique_ptr<app::gif::Screen> screen = std::make_unique<app::gif::Screen>();
};

Decoded DecodeWithProgram(const std::vector<uint8_t>& file) {
  // Built anew before each decode, so no test depends on another having run first.
  app::BuildDecoderTables();
  Decoded d;
  // A fill of 238 marks pixels the decoder never writes. Where a test expects 208 everywhere, an
  // untouched pixel then shows up as a mismatch.
  d.screen->fill(0xEE);
  // The files written here carry the GIF87a signature, so the decoder has no reason to ask whether
  // to go on with another version. A call is recorded as a failure, and the answer false declines.
  d.verdict = app::gif::DecodeBytes(file, d.header, *d.screen, [](const std::string&) {
    ADD_FAILURE() << "the version question was asked";
    return false;
  });
  return d;
}

// ---------------------------------------------------------------------------------------------
// Fitting.

TEST(PhotoFit, KeepsTheShapeOnAFourByThreeScreen) {
  struct Case {
    int width, height;
    Size want;
  };
  // The 320 x 200 screen is seen at 4:3, so its pixels are 1.2 times as tall as wide and a width
  // must grow by 1.2 to keep the shape. For 1920 x 1080 at full width the height is 320 / (1.2 *
  // 16 / 9) = 150; for 3000 x 4000 at full height the width is 200 * 0.75 * 1.2 = 180. A side of
  // zero or less gives 0 x 0.
  const Case cases[] = {
      {4000, 3000, {320, 200}},                            // a 4:3 photo fills the screen
      {3000, 4000, {180, 200}},                            // upright: as high as the screen
      {8000, 6000, {320, 200}}, {1920, 1080, {320, 150}},  // 16:9
      {100, 100, {120, 100}},  // fits already: one source row per screen row
      {60, 54, {72, 54}},      // just covers the frame
      {20, 20, {71, 59}},      // smaller than the frame: enlarged to cover it
      {40, 10, {259, 54}},      {10, 40, {60, 200}},  // enlarged, but no higher than the screen
      {2000, 10, {320, 1}},                           // a strip shrinks to the screen's width
      {1, 1, {71, 59}},         {0, 10, {0, 0}},          {10, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures::FitSize(c.width, c.height), c.want) << c.width << " x " << c.height;
  }
}

TEST(PhotoFit, LoadShrinkLeavesAtLeastTheFittedSize) {
  struct Case {
    int width, height, most, want;
  };
  // The factor is the largest of 1, 2, 4 and 8, up to most, that still leaves enough pixels for
  // the fitted size. 2000 x 1500 divided by 4 is 500 x 375, which covers 320 x 200, but by 8 it is
  // only 250 wide. 8000 x 6000 could shrink further and is held by the cap; 50 x 50 is to be
  // enlarged, so it stays at 1.
  const Case cases[] = {
      {4000, 3000, 8, 8}, {8000, 6000, 8, 8}, {2000, 1500, 8, 4},
      {640, 400, 8, 2},   {1280, 800, 8, 4},  {4000, 3000, 1, 1},
      {50, 50, 8, 1},     {2000, 10, 8, 4},   {300, 200, 8, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures::LoadShrink(c.width, c.height, c.most), c.want)
        << c.width << " x " << c.height;
  }
}

// ---------------------------------------------------------------------------------------------
// The game's colours.

TEST(PhotoGameColours, EveryPixelIsAUsableColourAndTheRestIsTheBackground) {
  const Rgba rgba = Noise(120, 90, 7);
  const Indexed picture = pictures::Convert(rgba, 120, 90, Mode::Game);
  // The picture is centred: (320 - 120) / 2 = 100 columns on the left and (200 - 90) / 2 = 55 rows
  // above.
  EXPECT_EQ(picture.left, 100);
  EXPECT_EQ(picture.top, 55);
  EXPECT_EQ(picture.background, 208);
  const auto screen = picture.Screen();
  for (size_t a = 0; a < screen.size(); ++a) {
    ASSERT_TRUE(gamecolours::Usable(screen[a])) << "pixel " << a << ": " << int{screen[a]};
  }
  // The top left corner lies outside the centred picture, so it shows the background entry and not
  // a converted pixel.
  EXPECT_EQ(screen[0], 208);
  // The palette holds the game's colours at the usable entries and black elsewhere.
  for (int k = 0; k < 256; ++k) {
    const auto& c = picture.palette[k];
    if (gamecolours::Usable(k)) {
      // The components are six-bit levels, packed with red in the lowest byte. Entry 253 with 0,
      // 63, 0 packs to 63 * 256 = 16128.
      EXPECT_EQ(c[0] + 256 * c[1] + 65536 * c[2], gamecolours::Value(k)) << k;
    } else {
      // The components cannot be negative, so a sum of zero means that all three are zero.
      EXPECT_EQ(c[0] + c[1] + c[2], 0) << k;
    }
  }
}

TEST(PhotoGameColours, AGameColourStaysItselfAndOthersMixToTheirMean) {
  // Exactly a game colour (253: 0, 63, 0): no error to spread, every pixel that colour.
  const Indexed green = pictures::Convert(Solid(50, 40, 0, 255, 0), 50, 40, Mode::Game);
  for (uint8_t p : green.pixels) ASSERT_EQ(p, 253);

  // A mid grey lies between the game's greys 214 (27/63) and the light colours; the mix the
  // dithering makes comes out near the grey on average.
  const Indexed grey = pictures::Convert(Solid(100, 100, 90, 90, 90), 100, 100, Mode::Game);
  std::set<int> used(grey.pixels.begin(), grey.pixels.end());
  EXPECT_GT(used.size(), 1u);
  double light = 0;
  for (uint8_t p : grey.pixels) {
    // The mean is taken over light, not over palette levels, because neighbouring dots blend as
    // light. The wanted value is (90 / 255) ^ 2.2, about 0.10; a picture of grey 214 alone would
    // give about 0.155 and miss the 0.03 tolerance.
    auto lin = [](int six) { return std::pow(six / 63.0, 2.2); };
    light +=
        (lin(gamecolours::Red(p)) + lin(gamecolours::Green(p)) + lin(gamecolours::Blue(p))) / 3;
  }
  light /= static_cast<double>(grey.pixels.size());
  EXPECT_NEAR(light, std::pow(90 / 255.0, 2.2), 0.03);
}

// OKLab of a colour of 8-bit sRGB components.
std::array<double, 3> Oklab(double r8, double g8, double b8) {
  // Undoes the sRGB curve, which is a straight line near black and a power above it. The matrices
  // that follow hold for linear light only.
  auto lin = [](double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r = lin(r8), g = lin(g8), b = lin(b8);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  // The first value is lightness, the other two are the green to red and blue to yellow axes. A
  // grey has both near zero.
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Plain straight-line distance; in OKLab equal distances look about equally different, so one
// limit can serve for skin, sky and near-black alike.
double OklabDistance(const std::array<double, 3>& x, const std::array<double, 3>& y) {
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                   (x[2] - y[2]) * (x[2] - y[2]));
}

TEST(PhotoGameColours, AFlatAreaMixesOnlyColoursNearIt) {
  // A flat colour that is no game colour comes out as a mix of the game colours around it:
  // the dithering's carried error never grows until a far-off hue is picked (cyan dots in
  // skin, navy stripes in black eyes).
  const struct {
    const char* name;
    uint8_t r, g, b;
  } kFlats[] = {
      {"skin", 230, 180, 140},         {"near-black", 15, 12, 10}, {"dark blue-black", 20, 22, 35},
      {"shadowed skin", 150, 105, 80}, {"sky blue", 60, 90, 140},  {"mid grey", 90, 90, 90},
  };
  for (const auto& flat : kFlats) {
    const Indexed picture =
        pictures::Convert(Solid(96, 72, flat.r, flat.g, flat.b), 96, 72, Mode::Game);
    const auto wanted = Oklab(flat.r, flat.g, flat.b);
    // Counts the pixels for each palette entry, so that a failure can tell a few stray dots from a
    // whole stripe.
    std::map<int, int> used;
    for (uint8_t p : picture.pixels) ++used[p];
    double nearest = 1e9;
    // An int counter is needed here: a uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int k = gamecolours::kFirst; k <= 255; ++k) {
      if (!gamecolours::Usable(k)) continue;
      // Palette levels run from 0 to 63 and Oklab takes 0 to 255, hence the factor 255 / 63.
      nearest = std::min(nearest, OklabDistance(wanted, Oklab(gamecolours::Red(k) * 255 / 63.0,
                                                              gamecolours::Green(k) * 255 / 63.0,
                                                              gamecolours::Blue(k) * 255 / 63.0)));
    }
    for (const auto& [k, count] : used) {
      const double d = OklabDistance(
          wanted, Oklab(gamecolours::Red(k) * 255 / 63.0, gamecolours::Green(k) * 255 / 63.0,
                        gamecolours::Blue(k) * 255 / 63.0));
      // The limit is measured from the nearest usable colour, as the palette may hold nothing
      // close to the flat one. With the nearest at 0.05, entries up to 0.15 may be mixed in. The
      // check runs once for each entry used, so a single far-off pixel is enough to fail.
      EXPECT_LE(d, nearest + 0.1) << flat.name << ": colour " << k << " chosen " << count
                                  << " times";
    }
  }
}

TEST(PhotoGameColours, TransparentPixelsAreTheBackgroundAndResultsRepeat) {
  Rgba rgba = Gradient(80, 60);
  for (int y = 0; y < 60; ++y) {
    // Only alpha is cleared and the gradient's colours stay underneath, so the 208 expected below
    // has to come from the transparency and not from a colour match.
    for (int x = 0; x < 20; ++x) rgba[(static_cast<size_t>(y) * 80 + x) * 4 + 3] = 0;
  }
  const Indexed first = pictures::Convert(rgba, 80, 60, Mode::Game);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(first.pixels[static_cast<size_t>(y) * 80 + x], 208);
  }
  // The same input must give the same pixels again: a conversion may not depend on chance or on
  // what an earlier one left behind.
  const Indexed second = pictures::Convert(rgba, 80, 60, Mode::Game);
  EXPECT_EQ(first.pixels, second.pixels);
}

TEST(PhotoGameColours, LargerThanTheScreenIsCutToItCentred) {
  // Ten columns and ten rows too many, so five are cut from each side.
  Rgba rgba = Solid(330, 210, 0, 255, 0);
  // A marker column at source x = 5, which lands on screen column 0.
  for (int y = 0; y < 210; ++y) {
    uint8_t* p = &rgba[(static_cast<size_t>(y) * 330 + 5) * 4];
    p[0] = 255, p[1] = 255, p[2] = 0;  // 207
  }
  const Indexed picture = pictures::Convert(rgba, 330, 210, Mode::Game);
  EXPECT_EQ(picture.left, 0);
  EXPECT_EQ(picture.top, 0);
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  // The marker and its green neighbour together pin the cut: one column too few would put the
  // marker at 1, one too many would lose it. Both are exact game colours, so dithering leaves them
  // as they are.
  EXPECT_EQ(picture.pixels[0], 207);
  EXPECT_EQ(picture.pixels[1], 253);
}

TEST(PhotoGameColours, TooFewBytesGiveAnEmptyPicture) {
  // A 10 x 10 picture needs 10 * 10 * 4 = 400 bytes; with only 10 the conversion must yield no
  // picture rather than read past the end.
  const Rgba rgba(10, 0);
  const Indexed picture = pictures::Convert(rgba, 10, 10, Mode::Game);
  EXPECT_EQ(picture.width, 0);
  const auto screen = picture.Screen();
  for (uint8_t p : screen) ASSERT_EQ(p, 208);
}

// ---------------------------------------------------------------------------------------------
// The picture's own colours.

TEST(PhotoOwnColours, FewColoursAreKeptExactlyAndIndexZeroIsOnlyTheBackground) {
  Rgba rgba = Solid(40, 30, 0, 0, 0);  // black, which must not take index 0
  // The band adds 40 blues from 0 to 156, which together with black makes 41 colours. That is well
  // within the 255 entries left beside index 0, so no colours need merging.
  for (int y = 10; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * 40 + x) * 4];
      p[0] = 252, p[1] = 128, p[2] = static_cast<uint8_t>(x * 4);
    }
  }
  const Indexed picture = pictures::Convert(rgba, 40, 30, Mode::Own);
  EXPECT_EQ(picture.background, 0);
  EXPECT_EQ(picture.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const uint8_t index = picture.pixels[static_cast<size_t>(y) * 40 + x];
      // Entry 0 is black as well, so a black pixel put there would look right; only the index
      // shows that the background's entry was taken.
      ASSERT_NE(index, 0);
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * 40 + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // Adding 127 before the division rounds to the nearest six-bit level: 128 becomes (8064 +
        // 127) / 255 = 32, where plain truncation gives 31.
        ASSERT_EQ(picture.palette[index][c], (p[c] * 63 + 127) / 255) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(picture.Screen()[0], 0);
}

TEST(PhotoOwnColours, ManyColoursGetAllEntriesAndStayClose) {
  const Rgba rgba = Gradient(300, 200);
  const Indexed picture = pictures::Convert(rgba, 300, 200, Mode::Own);
  std::set<int> used(picture.pixels.begin(), picture.pixels.end());
  // Index 0 stays with the background even when colours are scarce, so at most 255 entries can be
  // in use.
  EXPECT_EQ(used.count(0), 0u);
  EXPECT_GE(used.size(), 250u);
  int worst = 0;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const auto& c = picture.palette[picture.pixels[i]];
    // The error is the largest difference in a single component, counted in six-bit steps. Pixel i
    // of the result matches source pixel i because the picture fits the screen and nothing is cut.
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(c[k] - rgba[i * 4 + k] * 63 / 255));
  }
  EXPECT_LE(worst, 8);
  EXPECT_EQ(picture.pixels, pictures::Convert(rgba, 300, 200, Mode::Own).pixels);
}

// ---------------------------------------------------------------------------------------------
// The GIF87a files.

int ReadFromBytes(GifFileType* gif, GifByteType* data, int count) {
  // UserData carries the file's bytes and the offset of the next one to read.
  auto* in = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
  // Near the end fewer bytes are left than asked for. The short count is returned, which giflib
  // takes as a read error, and the copy stays inside the file.
  const int n = static_cast<int>(std::min<size_t>(count, in->first->size() - in->second));
  std::copy_n(in->first->data() + in->second, n, data);
  in->second += n;
  return n;
}

// giflib's reading of the whole screen.
std::vector<uint8_t> DecodeWithGiflib(const std::vector<uint8_t>& file) {
  // The pair lives on this stack frame and giflib keeps a pointer to it, so it must outlast every
  // read up to DGifCloseFile.
  std::pair<const std::vector<uint8_t>*, size_t> in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadFromBytes, &error);
  EXPECT_NE(gif, nullptr);
  // The ASSERT macros return without a value and cannot be used in this function, so the failure
  // is recorded first and an empty screen handed back.
  if (!gif) return {};
  std::vector<uint8_t> screen;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    // giflib returns the image's own pixels only, so the 320 x 200 screen is first filled with the
    // background and the image laid on it.
    screen.assign(64000, static_cast<uint8_t>(gif->SBackGroundColor));
    const GifImageDesc& d = gif->SavedImages[0].ImageDesc;
    for (int k = 0; k < d.Width * d.Height; ++k) {
      // Turns the running number k into a row and a column: at a width of 213, k = 214 is row 1,
      // column 1 of the image, and Left and Top then shift it to its place on the screen.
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
  // The contents drive the LZW coder to its ends: one colour makes ever longer strings, while
  // noise adds a new string with nearly every code until the 4096 codes run out. Narrow pictures
  // also test the offset on the screen.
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
    // The checks below read the header and the screen, which mean something only after a
    // successful decode, so this case stops the test.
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
    // The comparison covers the length too, so the empty result of a failed giflib read cannot
    // pass.
    EXPECT_EQ(DecodeWithGiflib(file), want);
  }
}

TEST(PhotoGif, AnEmptyPictureIsOneBackgroundPixel) {
  // No bytes and no size still have to give a file that decodes, with the whole screen in the
  // background colour.
  const Indexed picture = pictures::Convert({}, 0, 0, Mode::Game);
  const Decoded d = DecodeWithProgram(pictures::EncodeGif(picture));
  ASSERT_EQ(d.verdict, app::gif::Verdict::Ok);
  for (uint8_t p : *d.screen) ASSERT_EQ(p, 208);
}

TEST(PhotoGif, TheBadFileIsShortNotEmptyAndRefused) {
  const std::vector<uint8_t> file = pictures::BadGif();
  EXPECT_FALSE(file.empty());
  // A full palette alone takes 768 bytes, so a file this short cannot hold a picture, and the
  // decoder has to answer with BadFile.
  EXPECT_LT(file.size(), 32u);
  const Decoded d = DecodeWithProgram(file);
  EXPECT_EQ(d.verdict, app::gif::Verdict::BadFile);
  EXPECT_EQ(app::gif::VerdictMessage(d.verdict), "Bad file.");
}

}  // namespace
