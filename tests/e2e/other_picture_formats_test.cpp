// Whole runs from pictures of other formats: the drives show a PNG or JPEG as a made GIF87a
// file, which the program, unchanged, lists, opens, frames and puts into the pilot file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/gifcore.h"
#include "gamecolours/gamecolours.h"
#include "host/bridge/picture_files.h"
#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Outcome;

const std::string kPictures = KORVAN_FIXTURES "/pictures/";

std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(kPictures + name);
}

// The screen the program's decoder draws from the GIF the bridge makes of `file` (in the
// fixtures folder), as an image for e2e::Under.
e2e::Image MadeScreen(const std::string& file, pictures::Mode mode, bool faces = false,
                      const std::string& folderPath = kPictures) {
  host::PictureFiles bridge(mode, [](const std::string& text) { ADD_FAILURE() << text; });
  bridge.FrameFaces(faces);
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  pc::ExtraFile extra;
  extra.source = file;
  const auto gif = bridge.Produce(folder, extra);
  ::close(folder);
  e2e::Image image;
  if (!gif) {
    ADD_FAILURE() << "nothing made of " << file;
    return image;
  }
  app::BuildDecoderTables();
  app::gif::Header header;
  auto screen = std::make_unique<app::gif::Screen>();
  EXPECT_EQ(app::gif::DecodeBytes(*gif, header, *screen, [](const std::string&) { return false; }),
            app::gif::Verdict::Ok);
  image.width = 320;
  image.height = 200;
  image.pixels.assign(screen->begin(), screen->end());
  for (int k = 0; k < 256; ++k) {
    image.palette[k] = {header.red[k], header.green[k], header.blue[k]};
  }
  return image;
}

std::string FrameTo(int x, int y) {
  return "await graphics\nkey Right " + std::to_string(x) + "\nkey Down " + std::to_string(y) +
         "\nkey Enter\n";
}

constexpr std::string_view kPickFirstFile = "key CtrlPgUp 3\nkey Enter\n";
constexpr std::string_view kName =
    "await Enter name of character as it appears in KVT: \ntype ACE\nkey Enter\n";

TEST(EndToEndPictures, APngBecomesAPilotInTheGameColoursWithoutAQuestion) {
  Game game;
  testsupport::WriteFile(game.C() / "face.png", Fixture("face.png"));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
  const auto before = e2e::Tree(game.C());
  // The face lies at (102, 64) to (216, 135); the frame is put over its middle.
  const Outcome out =
      game.Run(std::string(e2e::kToDialog) + "await FACE.GIF\n" + std::string(kPickFirstFile) +
                   FrameTo(124, 70) + std::string(kName),
               {"--pictures", "game"});
  EXPECT_EQ(out.status, 0) << out.errors;
  // No question between the frame and the name: every pixel is a game colour already.
  EXPECT_TRUE(e2e::SameText(out.Region(1, 1, 7, 80), R"(
Converting picture...

Enter name of character as it appears in KVT: ACE
Backing up ACE.CHR...
Replacing pilot picture...

Done.
)"));
  const e2e::Portrait portrait = e2e::Under(MadeScreen("face.png", pictures::Mode::Game), 124, 70);
  for (const auto& row : portrait) {
    for (int index : row) ASSERT_TRUE(gamecolours::Usable(index)) << index;
  }
  e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(portrait));
  EXPECT_FALSE(std::filesystem::exists(game.C() / "FACE.GIF")) << "the made file reached the disk";
}

TEST(EndToEndPictures, AJpegTurnedByItsOrientationComesOutUpright) {
  Game game;
  testsupport::WriteFile(game.C() / "Turned photo.jpg", Fixture("turned.jpg"));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
  const auto before = e2e::Tree(game.C());
  // Upright the picture is 32 x 48, red above blue, enlarged to 71 x 89 at (124, 55).
  const Outcome out =
      game.Run(std::string(e2e::kToDialog) + "await TURNED~1.GIF\n" + std::string(kPickFirstFile) +
                   FrameTo(124, 55) + std::string(kName),
               {"--pictures", "game"});
  EXPECT_EQ(out.status, 0) << out.errors;
  const e2e::Image screen = MadeScreen("turned.jpg", pictures::Mode::Game);
  const e2e::Portrait portrait = e2e::Under(screen, 124, 55);
  // Red across the top rows, blue across the bottom rows; stored, the halves were left and right.
  auto redness = [&](int row, int from, int to) {
    int sum = 0;
    for (int x = from; x < to; ++x) {
      sum += gamecolours::Red(portrait[row][x]) - gamecolours::Blue(portrait[row][x]);
    }
    return sum / (to - from);
  };
  for (const auto& [from, to] : {std::pair{0, 24}, std::pair{47, 71}}) {
    EXPECT_GT(redness(4, from, to), 20) << "top, columns " << from << " to " << to;
    EXPECT_LT(redness(52, from, to), -20) << "bottom, columns " << from << " to " << to;
  }
  e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(portrait));
}

// By default a photo with a face is made so that the crop around its largest face lies under
// the frame where the frame starts, with the photo around it at the same scale: Enter alone
// takes the face, and the arrows move the frame over the photo around it.
TEST(EndToEndPictures, APhotoWithAFaceHasItUnderTheFrameWhereTheFrameStarts) {
  ASSERT_TRUE(std::filesystem::exists(e2e::kAstronaut)) << "python3-skimage is missing";
  const std::string folder = e2e::kAstronaut.parent_path().string() + "/";
  const e2e::Image screen = MadeScreen("astronaut.png", pictures::Mode::Game, true, folder);
  const e2e::DecodedPhoto photo = e2e::DecodePhoto(e2e::kAstronaut);
  const studio::Portrait face =
      studio::MakePortrait(photo.View(), studio::DefaultFraming(photo.View()).crop);
  const struct { int x, y; } frames[] = {{0, 0}, {7, 3}};
  for (const auto& f : frames) {
    SCOPED_TRACE(std::to_string(f.x) + "," + std::to_string(f.y));
    Game game;
    testsupport::WriteFile(game.C() / "astronaut.png", testsupport::ReadFile(e2e::kAstronaut));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    std::string frame = "await graphics\n";
    if (f.x > 0) frame += "key Right " + std::to_string(f.x) + "\n";
    if (f.y > 0) frame += "key Down " + std::to_string(f.y) + "\n";
    const Outcome out =
        game.Run(std::string(e2e::kToDialog) + "await ASTRON~1.GIF\n" +
                 std::string(kPickFirstFile) + frame + "key Enter\n" + std::string(kName));
    ASSERT_EQ(out.status, 0) << out.errors;
    EXPECT_TRUE(out.Shows("Done."));
    const e2e::Portrait portrait = e2e::Under(screen, f.x, f.y);
    if (f.x == 0 && f.y == 0) {
      for (int row = 0; row < 54; ++row) {
        for (int column = 0; column < 71; ++column) {
          ASSERT_EQ(portrait[row][column], face[row][column]) << row << "," << column;
        }
      }
    }
    e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(portrait));
  }
  // A photo in which no face is found is made as the whole photo, as --pictures game makes it.
  const e2e::Image plain = MadeScreen("face.png", pictures::Mode::Game, true);
  EXPECT_EQ(plain.pixels, MadeScreen("face.png", pictures::Mode::Game).pixels);
}

TEST(EndToEndPictures, OwnColoursLeaveTheConversionToTheProgram) {
  Game game;
  testsupport::WriteFile(game.C() / "face.png", Fixture("face.png"));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
  const Outcome out =
      game.Run(std::string(e2e::kToDialog) + "await FACE.GIF\n" + std::string(kPickFirstFile) +
                   FrameTo(124, 70) +
                   "await Do you wish to convert?\ntype y\nkey Enter\n"
                   "await Treat black as transparent or opaque\ntype t\nkey Enter\n" +
                   std::string(kName),
               {"--pictures", "own"});
  EXPECT_EQ(out.status, 0) << out.errors;
  EXPECT_TRUE(out.Shows("Done."));
}

TEST(EndToEndPictures, ACutPngEndsInBadFileWithNothingWritten) {
  Game game;
  const std::string png = Fixture("face.png");
  testsupport::WriteFile(game.C() / "CUT.PNG", png.substr(0, png.size() / 2));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
  const auto before = e2e::Tree(game.C());
  const Outcome out =
      game.Run(std::string(e2e::kToDialog) + "await CUT.GIF\n" + std::string(kPickFirstFile));
  EXPECT_EQ(out.status, 1) << out.errors;
  EXPECT_EQ(out.Row(1), "Bad file.");
  EXPECT_NE(out.errors.find("CUT.PNG"), std::string::npos) << out.errors;
  EXPECT_EQ(e2e::Tree(game.C()), before);
}

// Pictures that would cost far more than they seem to (tools/make-crafted-pictures.py) are
// refused before they are decoded: the program's own "Bad file.", the reason with the file's
// name on standard error, nothing written.
TEST(EndToEndPictures, PicturesThatCostTooMuchEndInBadFileWithTheReason) {
  testsupport::TempDir crafted;
  ASSERT_TRUE(testsupport::MakeCraftedPictures(crafted.Path()));
  struct Case {
    const char* file;
    const char* listed;
    const char* reason;
  };
  const Case cases[] = {
      {"grid.heic", "GRID.GIF", "the picture has 15872 x 15872 pixels, more than 100 million"},
      {"scans.jpg", "SCANS.GIF", "the picture is made of more than 100 scans"},
      {"interlaced16.png", "INTERL~1.GIF",
       "decoding the picture would take about 263 MB, more than 256 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Game game;
    testsupport::WriteFile(game.C() / c.file, testsupport::ReadFile(crafted.Path() / c.file));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    const Outcome out = game.Run(std::string(e2e::kToDialog) + "await " + c.listed + "\n" +
                                 std::string(kPickFirstFile));
    EXPECT_EQ(out.status, 1) << out.errors;
    EXPECT_EQ(out.Row(1), "Bad file.");
    EXPECT_EQ(out.errors, std::string("korvan: ") + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(e2e::Tree(game.C()), before);
  }
}

TEST(EndToEndPictures, OffShowsTheRealFilesOnly) {
  Game game;
  testsupport::WriteFile(game.C() / "face.png", Fixture("face.png"));
  testsupport::WriteFile(game.C() / "REAL.GIF", e2e::Gif87a(e2e::GamePicture(0)));
  // The dialog is left waiting; the run ends when the script is used up.
  const Outcome out =
      game.Run(std::string(e2e::kToDialog) + "await REAL.GIF\n", {"--pictures", "off"});
  EXPECT_EQ(out.status, 3);
  EXPECT_TRUE(out.Shows("REAL.GIF"));
  EXPECT_FALSE(out.Shows("FACE.GIF"));
}

}  // namespace
