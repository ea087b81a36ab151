// korvan put with photos, run as a user runs it: the crop around the largest face by default,
// the centre of a photo without one, a crop given in the photo's own pixels, another face; the
// preview that writes nothing else; and the crops it refuses before any work.
#include <algorithm>

#include "gamecolours/gamecolours.h"
#include "host/commands/portrait.h"
#include "host/scripts/png.h"
#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Korvan;
using e2e::Ran;
using e2e::fs::path;

// A photo of width x height pixels, `colour` of each pixel, as a PNG file.
template <typename Colour>
std::string PngOf(int width, int height, Colour colour) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> c = colour(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  }
  return host::EncodePng(width, height, rgb);
}

// A faceless photo: a soft gradient.
std::string Gradient(int width, int height) {
  return PngOf(width, height, [](int x, int y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256),
                                  128};
  });
}

studio::Portrait Written(const path& pilot) {
  std::string problem;
  const auto portrait = host::ReadPortrait(testsupport::ReadFile(pilot), problem);
  EXPECT_TRUE(portrait) << problem;
  return portrait ? portrait->pixels : studio::Portrait{};
}

// A JPEG photo of 48 x 32 pixels whose orientation tag turns it a quarter to 32 x 48.
const path kTurned = path(KORVAN_FIXTURES) / "pictures" / "turned.jpg";

std::string Words(const studio::Box& crop) {
  return std::to_string(crop.x) + "," + std::to_string(crop.y) + "," + std::to_string(crop.width);
}

TEST(PutPhotos, ThePilotGetsThePortraitOfTheCropTaken) {
  ASSERT_TRUE(e2e::fs::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  const e2e::DecodedPhoto astronaut = e2e::DecodePhoto(e2e::kAstronaut);
  ASSERT_EQ(astronaut.width, 512);
  const studio::Box face = studio::DefaultFraming(astronaut.View()).crop;
  const studio::Box centre = studio::CentreCrop(300, 200);
  struct Case {
    const char* how;
    std::string photo;  // the file's bytes
    std::vector<std::string> options;
    studio::Box crop;  // in the photo, which is decoded at its own size here
    std::string says;
    bool seeThrough = false;  // the portrait's near-black pixels see-through
  };
  const std::string astronautBytes = testsupport::ReadFile(e2e::kAstronaut);
  const Case cases[] = {
      {"around the face",
       astronautBytes,
       {},
       face,
       "Framed face 1 of 1 (--crop " + Words(face) + ").\n"},
      {"--face 1 is the default",
       astronautBytes,
       {"--face", "1"},
       face,
       "Framed face 1 of 1 (--crop " + Words(face) + ").\n"},
      {"a crop given", astronautBytes, {"--crop", "10,20,100"}, studio::CropAt(10, 20, 100), ""},
      {"the largest crop", astronautBytes, {"--crop", "0,44,512"}, studio::CropAt(0, 44, 512), ""},
      {"no face: the centre",
       Gradient(300, 200),
       {},
       centre,
       "No face found: framed the photo's centre (--crop " + Words(centre) + ").\n"},
      // Near-black pixels are see-through only when asked for, as the page's switch makes
      // them; the astronaut's dark collar lies in both crops.
      {"see-through black",
       astronautBytes,
       {"--black", "transparent"},
       face,
       "Framed face 1 of 1 (--crop " + Words(face) + ").\n",
       true},
      {"see-through black, a crop given and not converted",
       astronautBytes,
       {"--crop", "100,30,250", "--black", "transparent", "--convert", "no"},
       studio::CropAt(100, 30, 250),
       "",
       true},
      // A crop counts the pixels of the photo turned upright: this one is 48 x 32 as stored
      // and 32 x 48 as shown, so the crop fits only the upright photo.
      {"a turned photo",
       testsupport::ReadFile(kTurned),
       {"--crop", "0,16,32"},
       studio::CropAt(0, 16, 32),
       ""},
      {"black opaque",
       astronautBytes,
       {"--black", "opaque", "--crop", "100,30,250"},
       studio::CropAt(100, 30, 250),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    testsupport::WriteFile(game.C() / "photo.png", c.photo);
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    std::vector<std::string> args = {"put", (game.C() / "photo.png").string(),
                                     (game.C() / "ACE.CHR").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran ran = Korvan(game.Root(), game.Root(), args);
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out, c.says + "Done.\n");
    const e2e::DecodedPhoto photo =
        c.photo == astronautBytes ? astronaut : e2e::DecodePhoto(game.C() / "photo.png");
    const studio::Portrait want = studio::MakePortrait(photo.View(), c.crop, c.seeThrough);
    const studio::Portrait written = Written(game.C() / "ACE.CHR");
    EXPECT_EQ(written, want);
    int clear = 0;
    for (const auto& row : written) clear += static_cast<int>(std::ranges::count(row, 0));
    EXPECT_EQ(clear > 100, c.seeThrough) << clear << " see-through pixels";
    EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(game.C() / "ACE.BAK"), e2e::PilotFile()));
    // Nothing else: no made picture, no TEMP.KVT.
    EXPECT_EQ(e2e::Tree(game.C()).size(), before.size() + 1);
  }
}

// The same photo through the program's own file dialog, framed by the picture bridge, and
// through put: the same pilot, byte for byte.
TEST(PutPhotos, PutAndTheProgramWithEnterAloneWriteTheSamePilot) {
  ASSERT_TRUE(e2e::fs::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  Game byHand, put;
  for (const Game* g : {&byHand, &put}) {
    testsupport::WriteFile(g->C() / "astronaut.png", testsupport::ReadFile(e2e::kAstronaut));
    testsupport::WriteFile(g->C() / "ACE.CHR", e2e::PilotFile());
  }
  const auto out =
      byHand.Run(std::string(e2e::kToDialog) + "await ASTRON~1.GIF\nkey CtrlPgUp 3\nkey Enter\n" +
                 std::string(e2e::kToTheEnd));
  ASSERT_EQ(out.status, 0) << out.errors;
  const Ran ran =
      Korvan(put.Root(), put.Root(),
             {"put", (put.C() / "astronaut.png").string(), (put.C() / "ACE.CHR").string()});
  ASSERT_EQ(ran.status, 0) << ran.errors;
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(put.C() / "ACE.CHR"),
                             testsupport::ReadFile(byHand.C() / "ACE.CHR")));
  EXPECT_EQ(e2e::Tree(put.C()), e2e::Tree(byHand.C()));
}

// --crop counts the photo's own pixels, whatever size it is decoded at: in a 4000 x 2400 photo,
// black with a white block at (2600, 1000), a crop on the block is white to its edges, and one
// reaching left of it is black exactly as far as it reaches, also for a crop so narrow that the
// photo is decoded at its whole size for it.
TEST(PutPhotos, ACropOfALargePhotoIsTakenInItsOwnPixels) {
  constexpr int kLeft = 2600, kTop = 1000, kWidth = 600;
  const std::string photo = PngOf(4000, 2400, [](int x, int y) {
    const bool white = x >= kLeft && x < kLeft + kWidth && y >= kTop && y < kTop + 600;
    const uint8_t v = white ? 255 : 0;
    return std::array<uint8_t, 3>{v, v, v};
  });
  struct Case {
    std::string crop;
    int darkColumns;  // portrait columns on the black, left of the block
  };
  const Case cases[] = {
      {"2600,1000,600", 0},
      {"2300,1000,600", 35},  // half of the crop: 35.5 of 71 columns
      {"2600,1000,40", 0},
      {"2580,1000,40", 35},
  };
  Game game;
  testsupport::WriteFile(game.C() / "large.png", photo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crop);
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const Ran ran = Korvan(game.Root(), game.Root(),
                           {"put", (game.C() / "large.png").string(),
                            (game.C() / "ACE.CHR").string(), "--crop", c.crop});
    ASSERT_EQ(ran.status, 0) << ran.errors;
    const studio::Portrait portrait = Written(game.C() / "ACE.CHR");
    for (int row = 0; row < studio::kPortraitHeight; ++row) {
      for (int column = 0; column < studio::kPortraitWidth; ++column) {
        if (column == c.darkColumns && c.darkColumns > 0) continue;  // the pixel the edge halves
        const int index = portrait[row][column];
        const bool bright = gamecolours::Red(index) + gamecolours::Green(index) > 80;
        ASSERT_EQ(bright, column >= c.darkColumns) << "row " << row << ", column " << column;
      }
    }
  }
}

// The crop put tells for a face, given back with --crop, gives the same pilot, also for a photo
// larger than the size it is decoded at (here the astronaut enlarged to 4200 x 3000).
TEST(PutPhotos, TheCropToldForTheFaceGivesTheSamePilotAgain) {
  const e2e::DecodedPhoto small = e2e::DecodePhoto(e2e::kAstronaut);
  ASSERT_EQ(small.width, 512) << "python3-skimage is missing";
  const std::string large = PngOf(4200, 3000, [&small](int x, int y) {
    const int sx = std::min(511, (x - 600) * 512 / 3000), sy = y * 512 / 3000;
    if (x < 600 || sx < 0) return std::array<uint8_t, 3>{128, 128, 128};
    const uint8_t* p = &small.rgba[(static_cast<size_t>(sy) * 512 + sx) * 4];
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  });
  Game game;
  const path& c = game.C();
  testsupport::WriteFile(c / "large.png", large);
  testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
  const std::vector<std::string> args = {"put", (c / "large.png").string(),
                                         (c / "ACE.CHR").string()};
  Ran ran = Korvan(game.Root(), game.Root(), args);
  ASSERT_EQ(ran.status, 0) << ran.errors;
  const size_t at = ran.out.find("--crop ");
  ASSERT_EQ(ran.out.rfind("Framed face 1 of ", 0), 0u) << ran.out;
  ASSERT_NE(at, std::string::npos) << ran.out;
  const std::string crop = ran.out.substr(at + 7, ran.out.find(')', at) - at - 7);
  const std::string first = testsupport::ReadFile(c / "ACE.CHR");
  testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
  std::vector<std::string> again = args;
  again.insert(again.end(), {"--crop", crop});
  ran = Korvan(game.Root(), game.Root(), again);
  ASSERT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(ran.out, "Done.\n");
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(c / "ACE.CHR"), first)) << crop;
}

// Whether the preview shows portrait n (from 0) at both its sizes as a pilot shows `pixels`.
testing::AssertionResult PreviewShows(const e2e::RgbPicture& sheet, int n,
                                      const studio::Portrait& pixels) {
  const host::GameColours game = host::TheGameColours();
  for (const int scale : {1, host::kSheetScale}) {
    const auto [left, top] = host::PreviewOrigin(n, scale);
    for (int row = 0; row < studio::kPortraitHeight; ++row) {
      for (int column = 0; column < studio::kPortraitWidth; ++column) {
        const uint8_t index = pixels[row][column];
        const auto colour = host::PixelColour(index, game);
        const auto want =
            colour ? *colour : ((row + column) % 2 == 0 ? host::kCheckerLight : host::kCheckerDark);
        const int x = left + column * scale + scale / 2, y = top + row * scale + scale / 2;
        if (x >= sheet.width || y >= sheet.height ||
            sheet.At(x, y) != std::array<int, 3>{want[0], want[1], want[2]}) {
          return testing::AssertionFailure() << "portrait " << n << " at " << scale
                                             << "x differs at row " << row << ", column " << column;
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

// A preview, of a photo or of a GIF87a picture (for which the program runs on a copy of the
// pilot), writes only itself and shows exactly what a run then writes.
TEST(PutPhotos, APreviewWritesOnlyItselfAndShowsExactlyWhatARunWrites) {
  ASSERT_TRUE(e2e::fs::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  const path kGif = path(KORVAN_FIXTURES) / "gif" / "c4-100x80-at40x20.gif";
  struct Case {
    const char* what;
    path picture;
    std::vector<std::string> options;
  } const cases[] = {
      {"the face", e2e::kAstronaut, {}},
      {"a crop", e2e::kAstronaut, {"--crop", "100,30,250"}},
      {"see-through black", e2e::kAstronaut, {"--black", "transparent"}},
      // A GIF whose colours the program converts, and whose black the answer decides.
      {"a GIF, its frame centred", kGif, {}},
      {"a GIF, its frame placed", kGif, {"--at", "45,25"}},
      {"a GIF, black opaque", kGif, {"--at", "45,25", "--black", "opaque"}},
      {"a GIF, not converted", kGif, {"--convert", "no"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Game game;
    const path& c = game.C();
    const path picture = c / ("picture" + k.picture.extension().string());
    testsupport::WriteFile(picture, testsupport::ReadFile(k.picture));
    testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
    auto before = e2e::Tree(game.Root());
    const path preview = game.Root() / "preview.png";
    std::vector<std::string> args = {"put", picture.string(), (c / "ACE.CHR").string(), "--preview",
                                     preview.string()};
    args.insert(args.end(), k.options.begin(), k.options.end());
    Ran ran = Korvan(c, game.Root(), args);
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_NE(ran.out.find("Wrote the preview " + preview.string()), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("Done."), std::string::npos) << ran.out;
    // Beside the outputs of the run (kept in the root), only the preview is new.
    auto after = e2e::Tree(game.Root());
    EXPECT_TRUE(after.contains("preview.png"));
    for (auto* tree : {&after, &before}) {
      tree->erase("preview.png");
      tree->erase("stdout.txt");
      tree->erase("stderr.txt");
    }
    EXPECT_EQ(after, before);
    const e2e::RgbPicture sheet = e2e::ReadPng(preview);
    ASSERT_GT(sheet.width, 0);
    EXPECT_TRUE(PreviewShows(sheet, 1, Written(c / "ACE.CHR")));  // the pilot's own, as it is

    // Written for real, the pilot holds exactly what the preview showed.
    args.erase(args.begin() + 3, args.begin() + 5);
    ran = Korvan(c, game.Root(), args);
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_TRUE(PreviewShows(sheet, 0, Written(c / "ACE.CHR")));
  }
}

// A preview that cannot be made leaves nothing behind, the pilot included: its file cannot be
// written, or the program's run on a GIF ends on a message, which put passes on.
TEST(PutPhotos, APreviewThatFailsWritesNothing) {
  ASSERT_TRUE(e2e::fs::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  Game game;
  const path& c = game.C();
  testsupport::WriteFile(c / "astronaut.png", testsupport::ReadFile(e2e::kAstronaut));
  testsupport::WriteFile(c / "cut.gif", e2e::Gif87a(e2e::GamePicture(0)).substr(0, 40));
  testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
  const auto before = e2e::Tree(c);
  const path nowhere = game.Root() / "missing" / "preview.png";
  const path preview = game.Root() / "preview.png";
  struct Case {
    std::string picture;
    path preview;
    std::string out, says;
  } const cases[] = {
      {"astronaut.png", nowhere, "", "cannot write the preview " + nowhere.string()},
      {"cut.gif", preview, "Bad file.\n", "no preview written: the run did not end normally"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.picture);
    const Ran ran = Korvan(c, game.Root(),
                           {"put", (c / k.picture).string(), (c / "ACE.CHR").string(), "--preview",
                            k.preview.string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.errors.find(k.says), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.out.find("Wrote"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(k.out), std::string::npos) << ran.out;
    EXPECT_FALSE(e2e::fs::exists(nowhere.parent_path()));
    EXPECT_FALSE(e2e::fs::exists(preview));
    EXPECT_EQ(e2e::Tree(c), before);
  }
}

TEST(PutPhotos, CropsThatCannotBeTakenAreRefusedBeforeAnyWork) {
  ASSERT_TRUE(e2e::fs::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  Game game;
  const path& c = game.C();
  testsupport::WriteFile(c / "astronaut.png", testsupport::ReadFile(e2e::kAstronaut));
  testsupport::WriteFile(c / "plain.png", Gradient(300, 200));
  testsupport::WriteFile(c / "picture.gif", e2e::Gif87a(e2e::GamePicture(0)));
  const std::string png = testsupport::ReadFile(c / "plain.png");
  testsupport::WriteFile(c / "cut.png", png.substr(0, png.size() / 2));
  testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
  testsupport::WriteFile(c / "OTHER.CHR", e2e::PilotFile(1));
  const std::string photo = (c / "astronaut.png").string(), pilot = (c / "ACE.CHR").string();
  const std::string plain = (c / "plain.png").string(), gif = (c / "picture.gif").string();
  const std::string preview = (game.Root() / "preview.png").string();
  struct Refusal {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Refusal refusals[] = {
      {{photo, pilot, "--at", "1,1"}, 2, "--at places the frame on a GIF87a picture"},
      {{photo, pilot, "--at", "1,1", "--crop", "0,0,100"}, 2, "--at and --crop"},
      {{photo, pilot, "--face", "2", "--crop", "0,0,100"}, 2, "--crop and --face"},
      {{gif, pilot, "--crop", "0,0,100"}, 2, "--crop works on photos"},
      {{gif, pilot, "--face", "1"}, 2, "--face works on photos"},
      // The preview never replaces the files the run works from.
      {{photo, pilot, "--preview", pilot}, 2, "--preview " + pilot + " would replace the pilot"},
      {{gif, pilot, "--preview", gif}, 2, "--preview " + gif + " would replace the picture"},
      {{photo, pilot, "--preview", (c / "OTHER.CHR").string()},
       2,
       "OTHER.CHR is named as a pilot's character file"},
      {{photo, pilot, "--crop", "1,2"}, 2, "--crop wants X,Y,WIDTH"},
      {{photo, pilot, "--crop", "1,2,3,4"}, 2, "--crop wants X,Y,WIDTH"},
      {{photo, pilot, "--face", "0"}, 2, "--face wants a number from 1"},
      {{photo, pilot, "--crop", "500,0,100"},
       2,
       "the crop 500,0 (100 x 91) reaches outside the photo of 512 x 512 pixels"},
      {{photo, pilot, "--crop", "0,-1,100"}, 2, "reaches outside the photo"},
      {{photo, pilot, "--crop", "0,0,513"}, 2, "reaches outside the photo"},
      {{photo, pilot, "--crop", "0,0,10"}, 2, "is narrower than 18 pixels"},
      {{kTurned.string(), pilot, "--crop", "0,0,40"},
       2,
       "the crop 0,0 (40 x 37) reaches outside the photo of 32 x 48 pixels"},
      {{photo, pilot, "--face", "2", "--preview", preview},
       2,
       "there is no face 2: the photo has one"},
      {{plain, pilot, "--face", "1"}, 2, "there is no face 1: the photo has none"},
      // A preview for a pilot the program would refuse says so instead.
      {{photo, (c / "OTHER.CHR").string(), "--preview", preview},
       2,
       "OTHER.CHR: Pilot must be in North American tournament to change picture (the byte at "
       "1560 is 1, not 2); nothing was changed"},
      {{gif, (c / "OTHER.CHR").string(), "--preview", preview},
       2,
       "OTHER.CHR: Pilot must be in North American tournament"},
      {{photo, (c / "OTHER.CHR").string()}, 2, "OTHER.CHR: Pilot must be in North American"},
      {{(c / "cut.png").string(), pilot}, 1, (c / "cut.png").string() + ": "},
  };
  const auto before = e2e::Tree(c);
  for (const Refusal& r : refusals) {
    std::vector<std::string> args = {"put"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Ran ran = Korvan(game.Root(), game.Root(), args);
    EXPECT_EQ(ran.status, r.status) << r.says << "\n" << ran.errors;
    EXPECT_NE(ran.errors.find(r.says), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.out, "") << r.says;
    EXPECT_EQ(e2e::Tree(c), before) << r.says;
    EXPECT_FALSE(e2e::fs::exists(preview)) << r.says;
  }
}

}  // namespace
