// The portrait of a crop: resampled from exactly the crop's pixels, dithered as the picture
// bridge dithers, see-through black, and the GIF that carries it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "gamecolours/gamecolours.h"
#include "host/pictures/pictures.h"
#include "host/studio/studio.h"
#include "tests/host/studio/photos.h"
#include "tests/support/support.h"

namespace {

using studio::Portrait;

Portrait FromIndices(const std::vector<uint8_t>& pixels) {
  Portrait p{};
  for (size_t k = 0; k < pixels.size(); ++k) p[k / 71][k % 71] = pixels[k];
  return p;
}

// The bridge's dithering of a 71 x 54 picture.
Portrait Dithered(const std::vector<uint8_t>& rgba) {
  return FromIndices(pictures::Convert(rgba, 71, 54, pictures::Mode::Game).pixels);
}

std::array<uint8_t, 4> Pattern(int i, int j) {
  return {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(j * 4),
          static_cast<uint8_t>((i * j) % 256), 255};
}

// A photo of `columns` x `rows` blocks of 10 x 12 pixels in the pattern's colours, at (x, y) on
// a magenta photo of width x height.
studiotest::Picture Blocks(int columns, int rows, int x, int y, int width, int height) {
  studiotest::Picture photo = studiotest::Plain(width, height, 255, 0, 255);
  for (int py = 0; py < rows * 12; ++py) {
    for (int px = 0; px < columns * 10; ++px) {
      const auto colour = Pattern(px / 10, py / 12);
      std::copy(colour.begin(), colour.end(),
                &photo.rgba[(static_cast<size_t>(py + y) * width + px + x) * 4]);
    }
  }
  return photo;
}

TEST(Portrait, ACropOfWholeBlocksGivesThoseBlocksDithered) {
  // Each portrait pixel is a block of 10 x 12 photo pixels (710 x 648 is the portrait's
  // shape); the photo around the crop is magenta, so a crop taken one pixel off shows it.
  const struct {
    int x, y, width, height;
  } cases[] = {{0, 0, 710, 648}, {13, 7, 743, 664}, {0, 5, 720, 653}};
  std::vector<uint8_t> blocks;
  for (int j = 0; j < 54; ++j) {
    for (int i = 0; i < 71; ++i) {
      const auto c = Pattern(i, j);
      blocks.insert(blocks.end(), c.begin(), c.end());
    }
  }
  const Portrait want = Dithered(blocks);
  for (const auto& c : cases) {
    const studiotest::Picture photo = Blocks(71, 54, c.x, c.y, c.width, c.height);
    EXPECT_EQ(studio::MakePortrait(photo.View(), studio::CropAt(c.x, c.y, 710)), want)
        << "crop at " << c.x << "," << c.y;
  }
}

TEST(FramedScreen, ThePortraitWhereTheFrameStartsAndThePhotoAroundItAtItsScale) {
  // Crops 710 wide: one screen pixel for each block of 10 x 12 photo pixels.
  const struct {
    const char* what;
    int columns, rows;  // blocks from the crop's corner to the photo's right and bottom edges
    bool seeThrough;
  } cases[] = {
      {"the photo reaches past the screen", 320, 200, false},
      {"the photo ends inside the screen", 150, 90, false},
      {"the photo is the crop", 71, 54, false},
      {"see-through black", 150, 90, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int x = 30, y = 24;
    const studiotest::Picture photo =
        Blocks(c.columns, c.rows, x, y, x + c.columns * 10, y + c.rows * 12);
    const studio::Box crop = studio::CropAt(x, y, 710);
    const pictures::Indexed screen = studio::FramedScreen(photo.View(), crop, c.seeThrough);
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 200);
    EXPECT_EQ(screen.left, 0);
    EXPECT_EQ(screen.top, 0);
    // Around the frame: the blocks as the bridge dithers them, the background past the photo.
    std::vector<uint8_t> blocks;
    for (int j = 0; j < 200; ++j) {
      for (int i = 0; i < 320; ++i) {
        const auto colour =
            i < c.columns && j < c.rows ? Pattern(i, j) : std::array<uint8_t, 4>{0, 0, 0, 0};
        blocks.insert(blocks.end(), colour.begin(), colour.end());
      }
    }
    std::vector<uint8_t> want = pictures::Convert(blocks, 320, 200, pictures::Mode::Game).pixels;
    const Portrait portrait = studio::MakePortrait(photo.View(), crop, c.seeThrough);
    for (int j = 0; j < 54; ++j) std::copy(portrait[j].begin(), portrait[j].end(), &want[j * 320]);
    EXPECT_EQ(screen.pixels, want);
    for (int i = c.columns; i < 320; ++i) EXPECT_EQ(screen.pixels[100 * 320 + i], 208) << i;
  }
}

TEST(Portrait, AFlatPhotoGivesTheFlatPortraitAtAnyScale) {
  const std::vector<uint8_t> flat = studiotest::Plain(71, 54, 200, 150, 120).rgba;
  const Portrait want = Dithered(flat);
  for (const int width : {18, 40, 71, 300, 1999}) {
    const studiotest::Picture photo =
        studiotest::Plain(width + 3, studio::CropHeight(width) + 2, 200, 150, 120);
    EXPECT_EQ(studio::MakePortrait(photo.View(), studio::CropAt(2, 1, width)), want) << width;
  }
}

TEST(Portrait, OnlyTheGamesUsableColoursAndTheSameEveryTime) {
  std::mt19937 random(7);
  studiotest::Picture noise{300, 280, {}};
  for (int k = 0; k < 300 * 280 * 4; ++k) {
    noise.rgba.push_back(k % 4 == 3 ? 255 : static_cast<uint8_t>(random() % 256));
  }
  for (const int width : {18, 71, 150, 300}) {
    const studio::Box crop = studio::CropAt(0, 280 - studio::CropHeight(width), width);
    const Portrait portrait = studio::MakePortrait(noise.View(), crop);
    std::set<int> used;
    for (const auto& row : portrait) used.insert(row.begin(), row.end());
    for (const int index : used) EXPECT_TRUE(gamecolours::Usable(index)) << index;
    EXPECT_GE(used.size(), 10u) << width;
    EXPECT_EQ(studio::MakePortrait(noise.View(), crop), portrait);
  }
}

TEST(Portrait, SeeThroughBlackClearsNearBlackAndSeeThroughPixelsOnly) {
  // The left half of each photo one colour, the right half white.
  const struct {
    const char* what;
    std::array<uint8_t, 4> left;
    bool seeThrough;
    bool leftClear;  // the left half all 0; otherwise none of it
  } cases[] = {
      {"black, opaque", {0, 0, 0, 255}, false, false},
      {"black, see-through", {0, 0, 0, 255}, true, true},
      {"near black", {18, 12, 20, 255}, true, true},
      {"dark grey", {40, 40, 40, 255}, true, false},
      {"dark blue", {0, 0, 60, 255}, true, false},
      {"see-through pixels, opaque", {90, 160, 30, 0}, false, false},
      {"see-through pixels, see-through", {90, 160, 30, 0}, true, true},
  };
  for (const auto& c : cases) {
    studiotest::Picture photo = studiotest::Plain(710, 648, 255, 255, 255);
    for (int y = 0; y < 648; ++y) {
      for (int x = 0; x < 350; ++x) {
        std::copy(c.left.begin(), c.left.end(),
                  &photo.rgba[(static_cast<size_t>(y) * 710 + x) * 4]);
      }
    }
    const Portrait p = studio::MakePortrait(photo.View(), studio::CropAt(0, 0, 710), c.seeThrough);
    int clearLeft = 0, clearRight = 0;
    for (const auto& row : p) {
      for (int i = 0; i < 71; ++i) (i < 35 ? clearLeft : clearRight) += row[i] == 0;
    }
    EXPECT_EQ(clearLeft, c.leftClear ? 35 * 54 : 0) << c.what;
    EXPECT_EQ(clearRight, 0) << c.what;
  }
}

TEST(PortraitGif, ThePortraitWhereTheFrameStartsInTheGamesPalette) {
  const studiotest::Picture photo = studiotest::Plain(400, 400, 230, 180, 140);
  Portrait portrait = studio::MakePortrait(photo.View(), studio::CropAt(10, 10, 300));
  portrait[0][0] = 0;  // a see-through pixel
  portrait[53][70] = 255;
  const std::vector<uint8_t> file = studio::PortraitGif(portrait);
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");

  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Path() / "PILOT.GIF", std::string(file.begin(), file.end()));
  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir.Path() / "PILOT.GIF").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(gif->SWidth, 320);
  EXPECT_EQ(gif->SHeight, 200);
  const GifImageDesc& d = gif->SavedImages[0].ImageDesc;
  EXPECT_EQ(d.Left, 0);
  EXPECT_EQ(d.Top, 0);
  ASSERT_EQ(d.Width, 71);
  ASSERT_EQ(d.Height, 54);
  EXPECT_EQ(d.ColorMap, nullptr);
  EXPECT_FALSE(d.Interlace);
  EXPECT_EQ(FromIndices({gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + 71 * 54}),
            portrait);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 256);
  // Dropping the low two bits, as the program reads a colour, gives the game's colour back.
  for (int k = 0; k < 256; ++k) {
    const GifColorType& c = gif->SColorMap->Colors[k];
    const int want = k >= gamecolours::kFirst ? gamecolours::Value(k) : 0;
    EXPECT_EQ(c.Red / 4 + 256 * (c.Green / 4) + 65536 * (c.Blue / 4), want) << k;
  }
  EXPECT_TRUE(gamecolours::Usable(gif->SBackGroundColor));
  DGifCloseFile(gif, &error);
}

}  // namespace
