// Crops of the portrait's shape: their sizes, the refusals of a chosen crop, and the default
// crops around a face and at the centre.
#include <gtest/gtest.h>

#include <cmath>

#include "host/studio/studio.h"
#include "tests/host/studio/photos.h"

namespace {

using studio::Box;

TEST(CropSize, HeightIsTheWidthTimes324Over355Rounded) {
  const struct {
    int width, height;
  } cases[] = {{355, 324}, {710, 648}, {71, 65}, {18, 16}, {5, 5}, {1, 1}, {0, 0}, {4000, 3651}};
  for (const auto& c : cases) EXPECT_EQ(studio::CropHeight(c.width), c.height) << c.width;
  for (int w = 1; w < 3000; ++w) {
    EXPECT_LE(std::abs(studio::CropHeight(w) * 355.0 - w * 324.0), 355 / 2.0) << w;
  }
}

TEST(CropSize, LargestWidthIsTheWidestThatFits) {
  const struct {
    int width, height, largest;
  } cases[] = {{512, 512, 512},  {355, 324, 355}, {355, 323, 354}, {4000, 3000, 3287},
               {100, 1000, 100}, {1, 1, 1},       {0, 5, 0},       {5, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(studio::LargestCropWidth(c.width, c.height), c.largest)
        << c.width << " x " << c.height;
  }
  for (int w = 1; w < 60; ++w) {
    for (int h = 1; h < 60; ++h) {
      const int largest = studio::LargestCropWidth(w, h);
      EXPECT_LE(largest, w);
      EXPECT_LE(studio::CropHeight(largest), h) << w << " x " << h;
      if (largest < w) {
        EXPECT_GT(studio::CropHeight(largest + 1), h) << w << " x " << h;
      }
    }
  }
}

TEST(CropProblem, RefusesWhatCannotBeTakenAndSaysWhy) {
  const struct {
    Box crop;
    int width, height;
    const char* problem;  // "" when the crop is taken
  } cases[] = {
      {studio::CropAt(0, 0, 355), 355, 324, ""},
      {studio::CropAt(10, 20, 18), 400, 300, ""},
      {studio::CropAt(382, 284, 18), 400, 300, ""},  // touching the right and bottom edges
      {{0, 0, 100, 90},
       400,
       300,
       "the crop 0,0 (100 x 90) is not of the portrait's shape: a crop 100 wide is 91 high"},
      {studio::CropAt(0, 0, 17), 400, 300, "the crop 0,0 (17 x 16) is narrower than 18 pixels"},
      {studio::CropAt(-1, 0, 100), 400, 300,
       "the crop -1,0 (100 x 91) reaches outside the photo of 400 x 300 pixels"},
      {studio::CropAt(0, -1, 100), 400, 300,
       "the crop 0,-1 (100 x 91) reaches outside the photo of 400 x 300 pixels"},
      {studio::CropAt(301, 0, 100), 400, 300,
       "the crop 301,0 (100 x 91) reaches outside the photo of 400 x 300 pixels"},
      {studio::CropAt(0, 210, 100), 400, 300,
       "the crop 0,210 (100 x 91) reaches outside the photo of 400 x 300 pixels"},
      {studio::CropAt(0, 0, 356), 355, 400,
       "the crop 0,0 (356 x 325) reaches outside the photo of 355 x 400 pixels"},
      {{0, 0, 0, 0}, 400, 300, "the crop 0,0 (0 x 0) is empty"},
      // A photo too small for the narrowest crop gives up the crop it has.
      {studio::CropAt(0, 0, 10), 10, 12, ""},
      {studio::CropAt(0, 0, 9), 10, 12, "the crop 0,0 (9 x 8) is narrower than 10 pixels"},
      {studio::CropAt(0, 0, 1), 0, 0, "the photo has no pixels to crop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(studio::CropProblem(c.crop, c.width, c.height), c.problem)
        << c.crop.x << "," << c.crop.y << " " << c.crop.width << " x " << c.crop.height;
  }
}

studio::Face FaceAt(int x, int y, int size) {
  return {{x, y, size, size}, y + size * 36 / 100, 1.0};
}

TEST(DefaultCrop, AroundAFaceItsBoxFillsOverHalfTheHeightWithTheEyesAt40Percent) {
  const struct {
    const char* what;
    studio::Face face;
    int width, height;
    Box crop;
  } cases[] = {
      // 110 / 0.55 = 200 high, so 219 wide; the eyes (at 139) 80 below the top.
      {"in the middle", FaceAt(400, 100, 110), 1000, 800, {346, 59, 219, 200}},
      {"at the left edge", FaceAt(5, 100, 110), 1000, 800, {0, 59, 219, 200}},
      {"at the right edge", FaceAt(880, 100, 110), 1000, 800, {781, 59, 219, 200}},
      {"at the top", FaceAt(400, 0, 110), 1000, 800, {346, 0, 219, 200}},
      {"at the bottom", FaceAt(400, 690, 110), 1000, 800, {346, 600, 219, 200}},
      // The crop would be 219 x 200 but the photo is 150 high: the largest that fits.
      {"filling the photo", FaceAt(100, 20, 110), 400, 150, {73, 0, 164, 150}},
      // A tiny face still gets the narrowest crop.
      {"tiny", FaceAt(50, 50, 4), 400, 300, {43, 45, 18, 16}},
  };
  for (const auto& c : cases) {
    const Box crop = studio::CropAroundFace(c.face, c.width, c.height);
    EXPECT_EQ(crop, c.crop) << c.what;
    EXPECT_EQ(studio::CropProblem(crop, c.width, c.height), "") << c.what;
  }
}

TEST(DefaultCrop, WithoutAFaceTheLargestCropAtTheCentre) {
  const struct {
    int width, height;
    Box crop;
  } cases[] = {{1000, 800, {62, 0, 877, 800}},
               {400, 1000, {0, 318, 400, 365}},
               {355, 324, {0, 0, 355, 324}},
               {7, 5, {1, 0, 6, 5}},
               {0, 0, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(studio::CentreCrop(c.width, c.height), c.crop) << c.width << " x " << c.height;
  }
}

TEST(DefaultCrop, TheFaceChosenByNumberOrTheCentreWithAProblemBeyondThoseFound) {
  const std::vector<studio::Face> none,
      one = {FaceAt(400, 100, 110)},
      three = {FaceAt(400, 100, 110), FaceAt(100, 300, 80), FaceAt(700, 500, 60)};
  const Box centre = studio::CentreCrop(1000, 800);
  const struct {
    const std::vector<studio::Face>& faces;
    int face;
    int chosen;  // the face the crop is around, 0 for the centre
    const char* problem;
  } cases[] = {
      {none, 1, 0, ""},  // no face found: the centre, and no mistake of the caller's
      {none, 2, 0, "there is no face 2: the photo has none"},
      {one, 1, 1, ""},
      {one, 2, 0, "there is no face 2: the photo has one"},
      {three, 3, 3, ""},
      {three, 4, 0, "there is no face 4: the photo has 3"},
      {three, 0, 0, "faces are numbered from 1"},
      {three, -1, 0, "faces are numbered from 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.faces.size() << " faces, face " << c.face);
    const studio::Framing framing = studio::FrameFace(c.faces, c.face, 1000, 800);
    EXPECT_EQ(framing.faces.size(), c.faces.size());
    EXPECT_EQ(framing.face, c.chosen);
    EXPECT_EQ(framing.problem, c.problem);
    EXPECT_EQ(framing.crop,
              c.chosen == 0
                  ? centre
                  : studio::CropAroundFace(c.faces[static_cast<size_t>(c.chosen - 1)], 1000, 800));
  }
}

}  // namespace
