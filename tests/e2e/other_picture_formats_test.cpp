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
e2e::Image MadeScreen(const std::string& file, pictures::Mode mode) {
  host::PictureFiles bridge(mode, [](const std::string& text) { ADD_FAILURE() << text; });
  const int folder = ::open(kPictures.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  const Outcome out = game.Run(std::string(e2e::kToDialog) + "await FACE.GIF\n" +
                               std::string(kPickFirstFile) + FrameTo(124, 70) + std::string(kName));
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
  const Outcome out = game.Run(std::string(e2e::kToDialog) + "await TURNED~1.GIF\n" +
                               std::string(kPickFirstFile) + FrameTo(124, 55) + std::string(kName));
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
