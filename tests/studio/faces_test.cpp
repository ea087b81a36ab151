// Faces in sample photos that Debian packages ship (python3-skimage's data and opencv-doc's
// examples and pictures), photos without a face, and the default crop around the face found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/pictures/pictures.h"
#include "host/studio/studio.h"
#include "tests/studio/photos.h"

namespace {

namespace fs = std::filesystem;
using studio::Box;

const fs::path kScikit = "/usr/lib/python3/dist-packages/skimage/data";
const fs::path kOpencvData = "/usr/share/doc/opencv-doc/examples/data";
const fs::path kOpencvPictures = "/usr/share/doc/opencv-doc/opencv4/html";

studiotest::Picture Photo(const fs::path& file) {
  studiotest::Picture p = studiotest::Read(file);
  EXPECT_GT(p.width, 0) << file << " is missing or unreadable: tools/install-deps.sh installs it";
  return p;
}

// Each edge within an eighth of the face's size (at least 4 pixels) of where it should be.
testing::AssertionResult Near(const Box& got, const Box& want) {
  const int slack = std::max(4, want.height / 8);
  if (std::abs(got.x - want.x) <= slack && std::abs(got.y - want.y) <= slack &&
      std::abs(got.x + got.width - want.x - want.width) <= slack &&
      std::abs(got.y + got.height - want.y - want.height) <= slack) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "found " << testing::PrintToString(got) << ", want "
                                     << testing::PrintToString(want) << " within " << slack;
}

TEST(Faces, InSamplePhotosTheFacesTheyShowLargestFirst) {
  const struct {
    fs::path file;
    std::vector<Box> faces;  // as a person marks them, largest first
  } cases[] = {
      {kScikit / "astronaut.png", {{177, 77, 90, 90}}},
      {kOpencvData / "messi5.jpg", {{225, 93, 39, 39}}},  // a small face in a large scene
      {kOpencvPictures / "julia_facedetect_sample.jpg", {{183, 171, 114, 113}}},
      {kOpencvPictures / "face_swapped.jpg", {{105, 93, 108, 108}}},
      // Four faces in a grid, the top-left slightly the largest.
      {kOpencvPictures / "facereg.jpg",
       {{19, 19, 63, 63}, {19, 116, 63, 62}, {116, 19, 62, 63}, {116, 116, 62, 62}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const studiotest::Picture photo = Photo(c.file);
    const std::vector<studio::Face> faces = studio::FindFaces(photo.View());
    ASSERT_EQ(faces.size(), c.faces.size());
    for (size_t k = 0; k < faces.size(); ++k) {
      EXPECT_TRUE(Near(faces[k].box, c.faces[k])) << "face " << k + 1;
      // The eyes a third of the way down the box.
      const double eyes = static_cast<double>(faces[k].eyes - c.faces[k].y) / c.faces[k].height;
      EXPECT_NEAR(eyes, 0.36, 0.06) << "face " << k + 1;
    }
    for (size_t k = 1; k < faces.size(); ++k) {
      EXPECT_GE(faces[k - 1].box.width * faces[k - 1].box.height,
                faces[k].box.width * faces[k].box.height);
    }
  }
}

TEST(Faces, NoneInPhotosWithoutAPersonAndTheCentreIsFramed) {
  for (const fs::path& file :
       {kScikit / "chelsea.png", kScikit / "coffee.png", kOpencvData / "baboon.jpg"}) {
    SCOPED_TRACE(file.filename().string());
    const studiotest::Picture photo = Photo(file);
    const studio::Framing framing = studio::DefaultFraming(photo.View());
    EXPECT_TRUE(framing.faces.empty());
    EXPECT_EQ(framing.face, 0);
    EXPECT_EQ(framing.problem, "");
    EXPECT_EQ(framing.crop, studio::CentreCrop(photo.width, photo.height));
  }
}

TEST(Faces, NoneInPhotosOfNoSizeOrOneLineAndTheirCropsStillTaken) {
  const struct { int width, height; } cases[] = {{1, 1}, {1, 3000}, {5000, 1}, {3, 2}, {40, 30}};
  // The portrait of any crop of the flat colour.
  const std::vector<uint8_t> flat =
      pictures::Convert(studiotest::Plain(71, 54, 200, 160, 140).rgba, 71, 54, pictures::Mode::Game)
          .pixels;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const studiotest::Picture photo = studiotest::Plain(c.width, c.height, 200, 160, 140);
    const studio::Framing framing = studio::DefaultFraming(photo.View());
    EXPECT_TRUE(framing.faces.empty());
    EXPECT_EQ(studio::CropProblem(framing.crop, c.width, c.height), "");
    const studio::Portrait portrait = studio::MakePortrait(photo.View(), framing.crop);
    for (size_t k = 0; k < flat.size(); ++k) ASSERT_EQ(portrait[k / 71][k % 71], flat[k]) << k;
  }
  // Pixels the view does not hold are not read.
  const studiotest::Picture cut = studiotest::Plain(100, 50, 1, 2, 3);
  const studio::Photo partial = {cut.rgba, 100, 51};
  EXPECT_TRUE(studio::FindFaces(partial).empty());
  EXPECT_TRUE(studio::FindFaces({{}, 0, 0}).empty());
  EXPECT_EQ(studio::MakePortrait(partial, studio::CropAt(0, 0, 50)), studio::Portrait{});
  EXPECT_TRUE(studio::FramedScreen(partial, studio::CropAt(0, 0, 50)).pixels.empty());
}

// The photo enlarged `times` times, each pixel a square of pixels.
studiotest::Picture Enlarged(const studiotest::Picture& photo, int times) {
  studiotest::Picture big{photo.width * times, photo.height * times, {}};
  big.rgba.resize(static_cast<size_t>(big.width) * big.height * 4);
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) {
      std::copy_n(&photo.rgba[(static_cast<size_t>(y / times) * photo.width + x / times) * 4], 4,
                  &big.rgba[(static_cast<size_t>(y) * big.width + x) * 4]);
    }
  }
  return big;
}

TEST(Faces, ALargePhotoIsShrunkForTheDetectorAndTheBoxScaledBack) {
  const studiotest::Picture big = Enlarged(Photo(kScikit / "astronaut.png"), 5);
  const std::vector<studio::Face> faces = studio::FindFaces(big.View());
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_TRUE(Near(faces[0].box, {885, 385, 450, 450}));
}

TEST(Faces, ADistantFaceInALargePhotoIsFoundByACloserLook) {
  // The astronaut three times enlarged in a grey 4000 x 3000 photo: her face, 270 pixels, is
  // under 80 in the copy of 1024 x 768 the detector looks at first.
  const studiotest::Picture astronaut = Enlarged(Photo(kScikit / "astronaut.png"), 3);
  studiotest::Picture photo = studiotest::Plain(4000, 3000, 128, 128, 128);
  for (int y = 0; y < astronaut.height; ++y) {
    std::copy_n(&astronaut.rgba[static_cast<size_t>(y) * astronaut.width * 4], astronaut.width * 4,
                &photo.rgba[(static_cast<size_t>(y + 900) * 4000 + 1000) * 4]);
  }
  const std::vector<studio::Face> faces = studio::FindFaces(photo.View());
  // The closer look also takes a patch of her suit for a face, but a less sure one.
  ASSERT_GE(faces.size(), 1u);
  EXPECT_TRUE(Near(faces[0].box, {1531, 1131, 270, 270}));
}

// The photos a studio works on are decoded at most 2048 pixels long. A distant shot there,
// 2048 x `height`: the photo shrunk so that its faces are 1/ratio of the longer side, on a grey
// ground.
struct DistantShot {
  studiotest::Picture photo;
  std::vector<Box> faces;  // where the shrunk faces are
};
DistantShot Distant(const fs::path& file, const std::vector<Box>& faces, double ratio, int height) {
  DistantShot shot{studiotest::Plain(2048, height, 128, 128, 128), {}};
  const double scale = 2048 / ratio / faces.front().width;
  const studiotest::Picture small = studiotest::Shrunk(Photo(file), scale);
  const int left = 2048 / 3 - small.width / 2, top = height / 2 - small.height / 2;
  studiotest::Lay(shot.photo, small, left, top);
  auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  for (const Box& b : faces) {
    shot.faces.push_back({left + at(b.x), top + at(b.y), at(b.width), at(b.height)});
  }
  return shot;
}

struct DistantCase {
  fs::path file;
  std::vector<Box> faces;  // as a person marks them, largest first
  double ratio;
  int height = 1536;  // of the photo, 2048 wide
};

// Each case a test of its own, as each takes a while.
class SmallFaces : public testing::TestWithParam<DistantCase> {};

TEST_P(SmallFaces, OfADistantShotOrAGroupFoundDownToAFortiethOfTheLongerSide) {
  const DistantCase& c = GetParam();
  const DistantShot shot = Distant(c.file, c.faces, c.ratio, c.height);
  const std::vector<studio::Face> faces = studio::FindFaces(shot.photo.View());
  ASSERT_EQ(faces.size(), shot.faces.size());
  // Each face found once, where it is, about its size; the eyes in the upper half.
  std::vector<bool> seen(shot.faces.size());
  for (const studio::Face& face : faces) {
    size_t k = 0;
    while (k < shot.faces.size() && studio::Overlap(face.box, shot.faces[k]) < 0.5) ++k;
    ASSERT_LT(k, shot.faces.size()) << "no face at " << testing::PrintToString(face.box);
    EXPECT_FALSE(seen[k]) << "face " << k + 1 << " twice";
    seen[k] = true;
    EXPECT_GT(face.eyes, face.box.y + face.box.height / 5);
    EXPECT_LT(face.eyes, face.box.y + face.box.height / 2);
  }
  // The default crop is around the largest, and holds it whole.
  const studio::Framing framing = studio::FrameFace(faces, 1, shot.photo.width, shot.photo.height);
  ASSERT_EQ(framing.face, 1);
  const Box& crop = framing.crop;
  const Box& face = faces.front().box;
  EXPECT_TRUE(face.x >= crop.x && face.y >= crop.y && face.x + face.width <= crop.x + crop.width &&
              face.y + face.height <= crop.y + crop.height)
      << testing::PrintToString(crop);
  EXPECT_LT(crop.width, 4 * face.width) << "framed on the face, not the photo";
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SmallFaces,
    testing::Values(
        // Beyond what the first look finds, through the sizes of the closer look.
        DistantCase{kScikit / "astronaut.png", {{177, 77, 90, 90}}, 22},
        DistantCase{kOpencvPictures / "julia_facedetect_sample.jpg", {{183, 171, 114, 113}}, 30},
        DistantCase{kOpencvPictures / "face_swapped.jpg", {{105, 93, 108, 108}}, 40},
        // A square photo, looked at in no more pixels than one of 4:3.
        DistantCase{kOpencvPictures / "face_swapped.jpg", {{105, 93, 108, 108}}, 40, 2048},
        // A group.
        DistantCase{kOpencvPictures / "facereg.jpg",
                    {{19, 19, 63, 63}, {19, 116, 63, 62}, {116, 19, 62, 63}, {116, 116, 62, 62}},
                    40}),
    [](const testing::TestParamInfo<DistantCase>& param) {
      std::string name = param.param.file.stem().string() + "_at_1_" +
                         std::to_string(static_cast<int>(param.param.ratio)) +
                         (param.param.height == 2048 ? "_square" : "");
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(Faces, TheRestOfAGroupTooSmallForTheFirstLookIsFoundBesideTheFacesItFound) {
  // Two people at different distances: her face a 16th of the photo, which the first look
  // finds, his a 30th, which it does not.
  studiotest::Picture photo = studiotest::Plain(2048, 1536, 128, 128, 128);
  const studiotest::Picture near =
      studiotest::Shrunk(Photo(kOpencvPictures / "julia_facedetect_sample.jpg"), 128.0 / 114);
  const studiotest::Picture far =
      studiotest::Shrunk(Photo(kOpencvPictures / "face_swapped.jpg"), 68.0 / 108);
  studiotest::Lay(photo, near, 0, 0);
  studiotest::Lay(photo, far, 1024, 768);
  const std::vector<studio::Face> faces = studio::FindFaces(photo.View());
  ASSERT_EQ(faces.size(), 2u);
  const Box her = {183 * 128 / 114, 171 * 128 / 114, 128, 127};
  const Box him = {1024 + 105 * 68 / 108, 768 + 93 * 68 / 108, 68, 68};
  EXPECT_GE(studio::Overlap(faces[0].box, her), 0.5) << testing::PrintToString(faces[0].box);
  EXPECT_GE(studio::Overlap(faces[1].box, him), 0.5) << testing::PrintToString(faces[1].box);
  // "Next face" frames him.
  const Box crop = studio::FrameFace(faces, 2, photo.width, photo.height).crop;
  EXPECT_TRUE(crop.x <= him.x && crop.x + crop.width >= him.x + him.width && crop.y <= him.y &&
              crop.y + crop.height >= him.y + him.height)
      << testing::PrintToString(crop);
}

TEST(Faces, NoneInLargePhotosWithoutAPersonThoughTheCloserLookSeesMore) {
  for (const fs::path& file :
       {kScikit / "chelsea.png", kScikit / "coffee.png", kOpencvData / "baboon.jpg"}) {
    SCOPED_TRACE(file.filename().string());
    const studiotest::Picture small = Photo(file);
    const studiotest::Picture photo = Enlarged(small, 2048 / std::max(small.width, small.height));
    const studio::Framing framing = studio::DefaultFraming(photo.View());
    EXPECT_TRUE(framing.faces.empty()) << framing.faces.size() << " faces";
    EXPECT_EQ(framing.crop, studio::CentreCrop(photo.width, photo.height));
  }
}

TEST(Faces, TheDefaultCropFramesTheFaceAsAPortrait) {
  const struct {
    fs::path file;
    int face;
  } cases[] = {{kScikit / "astronaut.png", 1},
               {kOpencvPictures / "julia_facedetect_sample.jpg", 1},
               {kOpencvData / "messi5.jpg", 1},
               {kOpencvPictures / "facereg.jpg", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const studiotest::Picture photo = Photo(c.file);
    const studio::Framing framing = studio::DefaultFraming(photo.View(), c.face);
    ASSERT_EQ(framing.face, c.face);
    ASSERT_EQ(framing.problem, "");
    const Box& crop = framing.crop;
    const studio::Face& face = framing.faces[static_cast<size_t>(c.face - 1)];
    EXPECT_EQ(studio::CropProblem(crop, photo.width, photo.height), "");
    // Where the photo leaves room: the face's box 55% of the height, the eyes at 40%,
    // centred across.
    if (crop.y > 0 && crop.y + crop.height < photo.height) {
      EXPECT_NEAR(face.box.height, 0.55 * crop.height, 1.5);
      EXPECT_NEAR(face.eyes - crop.y, 0.40 * crop.height, 1.0);
    }
    if (crop.x > 0 && crop.x + crop.width < photo.width) {
      EXPECT_NEAR(face.box.x + face.box.width / 2.0, crop.x + crop.width / 2.0, 1.0);
    }
    // The face lies inside its crop.
    EXPECT_GE(face.box.x, crop.x);
    EXPECT_GE(face.box.y, crop.y);
    EXPECT_LE(face.box.x + face.box.width, crop.x + crop.width);
    EXPECT_LE(face.box.y + face.box.height, crop.y + crop.height);
  }
}

}  // namespace
