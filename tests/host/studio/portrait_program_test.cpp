// The portrait's GIF taken by the real program, as a user takes a picture (headless, scripted
// keys): Enter where the frame starts, the pilot's name, and the pilot holds exactly the
// portrait the studio made and showed.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/commands/portrait.h"
#include "host/studio/studio.h"
#include "tests/e2e/e2e.h"
#include "tests/host/studio/photos.h"

namespace {

constexpr const char* kSeeThrough =
    "await graphics\nkey Enter\nawait Do you wish to convert?\ntype y\nkey Enter\n"
    "await Treat black as transparent or opaque\ntype t\nkey Enter\n";

TEST(PortraitInTheProgram, ThePilotReceivesExactlyThePortrait) {
  const struct {
    const char* what;
    bool seeThrough;
    bool framed;          // the photo around the portrait on the screen
    std::string answers;  // from the picture on the screen to the pilot's name
  } cases[] = {
      // Only the game's usable colours: the program asks nothing about them.
      {"opaque", false, false, "await graphics\nkey Enter\n"},
      {"opaque, framed", false, true, "await graphics\nkey Enter\n"},
      // See-through pixels are black index 0: converted with black kept as transparent,
      // every other pixel keeps its colour.
      {"see-through black", true, false, kSeeThrough},
      {"see-through black, framed", true, true, kSeeThrough},
  };
  const studiotest::Picture photo =
      studiotest::Read("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
  ASSERT_GT(photo.width, 0) << "astronaut.png (python3-skimage) is missing";
  const studio::Framing framing = studio::DefaultFraming(photo.View());
  ASSERT_EQ(framing.face, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const studio::Portrait portrait =
        studio::MakePortrait(photo.View(), framing.crop, c.seeThrough);
    int clear = 0;
    for (const auto& row : portrait)
      clear += static_cast<int>(std::count(row.begin(), row.end(), 0));
    // The astronaut's dark collar lies in the crop.
    EXPECT_EQ(clear > 100, c.seeThrough) << clear;

    e2e::Game game;
    const std::string pilot = e2e::PilotFile();
    const std::vector<uint8_t> gif =
        c.framed
            ? pictures::EncodeGif(studio::FramedScreen(photo.View(), framing.crop, c.seeThrough))
            : studio::PortraitGif(portrait);
    testsupport::WriteFile(game.C() / "PILOT.GIF", std::string(gif.begin(), gif.end()));
    testsupport::WriteFile(game.C() / "ACE.CHR", pilot);
    const e2e::Outcome out = game.Run(std::string(e2e::kToDialog) + "dclick 9 15\n" + c.answers +
                                      "await Enter name of character\ntype ACE\nkey Enter\n");
    ASSERT_EQ(out.status, 0) << out.errors << out.dump;

    std::string problem;
    const auto written = host::ReadPortrait(testsupport::ReadFile(game.C() / "ACE.CHR"), problem);
    ASSERT_TRUE(written) << problem;
    EXPECT_EQ(written->pixels, portrait);
    EXPECT_EQ(written->foreign, 0);
    EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(game.C() / "ACE.BAK"), pilot));
  }
}

}  // namespace
