// The game's colours: what the dithering gives for flat colours, mixes, transparency and
// placement, and the order its error travels in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "gamecolours/gamecolours.h"
#include "host/pictures/pictures.h"
#include "tests/host/pictures/rgba.h"

namespace {

using pictures::Indexed;
using pictures::Mode;
using namespace picturetest;

TEST(PhotoGameColours, EveryPixelIsAUsableColourAndTheRestIsTheBackground) {
  const Rgba rgba = Noise(120, 90, 7);
  const Indexed picture = pictures::Convert(rgba, 120, 90, Mode::Game);
  EXPECT_EQ(picture.left, 100);
  EXPECT_EQ(picture.top, 55);
  EXPECT_EQ(picture.background, 208);
  const auto screen = picture.Screen();
  for (size_t a = 0; a < screen.size(); ++a) {
    ASSERT_TRUE(gamecolours::Usable(screen[a])) << "pixel " << a << ": " << int{screen[a]};
  }
  EXPECT_EQ(screen[0], 208);
  // The palette holds the game's colours at the usable entries and black elsewhere.
  for (int k = 0; k < 256; ++k) {
    const auto& c = picture.palette[k];
    if (gamecolours::Usable(k)) {
      EXPECT_EQ(c[0] + 256 * c[1] + 65536 * c[2], gamecolours::Value(k)) << k;
    } else {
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
    auto lin = [](int six) { return std::pow(six / 63.0, 2.2); };
    light +=
        (lin(gamecolours::Red(p)) + lin(gamecolours::Green(p)) + lin(gamecolours::Blue(p))) / 3;
  }
  light /= static_cast<double>(grey.pixels.size());
  EXPECT_NEAR(light, std::pow(90 / 255.0, 2.2), 0.03);
}

// An 8-bit sRGB component in linear light.
double Linear(double c8) {
  const double c = c8 / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::array<double, 3> OklabOfLinear(const std::array<double, 3>& rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// OKLab of a colour of 8-bit sRGB components.
std::array<double, 3> Oklab(double r8, double g8, double b8) {
  return OklabOfLinear({Linear(r8), Linear(g8), Linear(b8)});
}

double OklabDistance(const std::array<double, 3>& x, const std::array<double, 3>& y) {
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                   (x[2] - y[2]) * (x[2] - y[2]));
}

TEST(PhotoGameColours, AFlatAreaMixesOnlyColoursNearIt) {
  // A flat colour that is no game colour comes out as a mix of the game colours around it,
  // whose mean (in linear light, as the eye mixes it) is nearer to the flat colour than any one
  // game colour. Where the game has colours close by, the carried error never grows until a
  // far-off hue is picked (cyan dots in skin, navy stripes in black eyes); a colour far from all
  // of the game's (sky blue) may take farther colours into its mix.
  const struct {
    const char* name;
    uint8_t r, g, b;
  } kFlats[] = {
      {"skin", 230, 180, 140},         {"near-black", 15, 12, 10}, {"dark blue-black", 20, 22, 35},
      {"shadowed skin", 150, 105, 80}, {"sky blue", 60, 90, 140},  {"mid grey", 90, 90, 90},
  };
  auto oklabOf = [](int k) {
    return Oklab(gamecolours::Red(k) * 255 / 63.0, gamecolours::Green(k) * 255 / 63.0,
                 gamecolours::Blue(k) * 255 / 63.0);
  };
  for (const auto& flat : kFlats) {
    SCOPED_TRACE(flat.name);
    const Indexed picture =
        pictures::Convert(Solid(96, 72, flat.r, flat.g, flat.b), 96, 72, Mode::Game);
    const auto wanted = Oklab(flat.r, flat.g, flat.b);
    std::map<int, int> used;
    for (uint8_t p : picture.pixels) ++used[p];
    double nearest = 1e9;
    for (int k = gamecolours::kFirst; k <= 255; ++k) {
      if (gamecolours::Usable(k)) nearest = std::min(nearest, OklabDistance(wanted, oklabOf(k)));
    }
    std::array<double, 3> mean{};
    for (const auto& [k, count] : used) {
      if (nearest < 0.05) {
        EXPECT_LE(OklabDistance(wanted, oklabOf(k)), nearest + 0.1)
            << "colour " << k << " chosen " << count << " times";
      }
      const int six[3] = {gamecolours::Red(k), gamecolours::Green(k), gamecolours::Blue(k)};
      for (size_t c = 0; c < 3; ++c) mean[c] += Linear(six[c] * 255 / 63.0) * count;
    }
    for (double& c : mean) c /= static_cast<double>(picture.pixels.size());
    const double mix = OklabDistance(wanted, OklabOfLinear(mean));
    EXPECT_LE(mix, nearest + 1e-9);
    EXPECT_LT(mix, 0.03);
  }
}

TEST(PhotoGameColours, TransparentPixelsAreTheBackgroundAndResultsRepeat) {
  Rgba rgba = Gradient(80, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 20; ++x) rgba[(static_cast<size_t>(y) * 80 + x) * 4 + 3] = 0;
  }
  const Indexed first = pictures::Convert(rgba, 80, 60, Mode::Game);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(first.pixels[static_cast<size_t>(y) * 80 + x], 208);
  }
  const Indexed second = pictures::Convert(rgba, 80, 60, Mode::Game);
  EXPECT_EQ(first.pixels, second.pixels);
}

TEST(PhotoGameColours, LargerThanTheScreenIsCutToItCentred) {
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
  EXPECT_EQ(picture.pixels[0], 207);
  EXPECT_EQ(picture.pixels[1], 253);
}

TEST(PhotoGameColours, TooFewBytesGiveAnEmptyPicture) {
  const Rgba rgba(10, 0);
  const Indexed picture = pictures::Convert(rgba, 10, 10, Mode::Game);
  EXPECT_EQ(picture.width, 0);
  const auto screen = picture.Screen();
  for (uint8_t p : screen) ASSERT_EQ(p, 208);
}
TEST(PhotoGameColours, ErrorRunsAlongEachRowInTurnLeftToRightAndBack) {
  // One pixel made black in a flat grey changes what follows it in its own row's order and
  // never what comes before: rows are worked alternately left to right and right to left, so
  // the error left over at the end of a row is passed on where the next row starts and no edge
  // gathers it. Light greys mix several game colours, so a changed carry shows downstream in
  // at least one of them.
  constexpr int kWidth = 64, kHeight = 8;
  for (int row = 0; row < 6; ++row) {
    const int column = row % 2 == 0 ? 20 : 40;
    const bool forward = row % 2 == 0;
    SCOPED_TRACE("row " + std::to_string(row));
    int downstream = 0;
    for (const uint8_t grey : std::initializer_list<uint8_t>{150, 160, 170, 180}) {
      const Rgba flat = Solid(kWidth, kHeight, grey, grey, grey);
      Rgba changed = flat;
      uint8_t* p = &changed[(static_cast<size_t>(row) * kWidth + column) * 4];
      p[0] = p[1] = p[2] = 0;
      const Indexed before = pictures::Convert(flat, kWidth, kHeight, Mode::Game);
      const Indexed after = pictures::Convert(changed, kWidth, kHeight, Mode::Game);
      for (int y = 0; y <= row; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const size_t at = static_cast<size_t>(y) * kWidth + x;
          if (before.pixels[at] == after.pixels[at]) continue;
          ASSERT_EQ(y, row) << "grey " << int{grey} << ": an earlier row changed at column " << x;
          ASSERT_TRUE(forward ? x >= column : x <= column)
              << "grey " << int{grey} << ": column " << x
              << " lies before the change in its row's order";
          if (x != column) ++downstream;
        }
      }
    }
    EXPECT_GT(downstream, 0) << "the change carried nothing along its row";
  }
}

TEST(PhotoGameColours, TheSameGifOnEveryPlatform) {
  // The colours are worked out with the basic operations only, so the desktop and the web page
  // make the same file of the same pixels; the page's tests compare theirs with this one.
  const std::string golden = KORVAN_FIXTURES "/pictures/ramps-game.gif";
  const Indexed picture = pictures::Convert(Ramps(213, 160), 213, 160, Mode::Game);
  const std::vector<uint8_t> made = pictures::EncodeGif(picture);
  if (std::getenv("KORVAN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(made.data()),
               static_cast<std::streamsize>(made.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(made == want) << "the made GIF differs from " << golden
                            << " (set KORVAN_UPDATE_GOLDEN=1 to write it anew after a deliberate "
                               "change)";
}

}  // namespace
