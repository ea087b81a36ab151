// Whole runs of korvan from the title screen to the updated pilot file: the file picked by
// keyboard or mouse, the frame moved, the colour questions answered, the pilot named; the
// files left behind are compared byte for byte with an encoding worked out here.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Image;
using e2e::Outcome;
using e2e::Six;

// The indices a pilot picture may use.
std::vector<int> GameIndices() {
  std::vector<int> indices;
  for (int i = 207; i <= 214; ++i) indices.push_back(i);
  for (int i = 224; i <= 255; ++i) indices.push_back(i);
  return indices;
}

// A 120 x 90 picture in the game's colours only (index 0 is not one of them), on a background
// of one of them.
Image GameColourPicture() {
  Image image;
  image.background = 207;
  image.width = 120;
  image.height = 90;
  for (int i = 0; i < 256; ++i) image.palette[i] = {i, 255 - i, (i * 3) & 0xFF};
  const std::vector<int> game = GameIndices();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.pixels.push_back(game[(x * 3 + y) % game.size()]);
    }
  }
  return image;
}

// What a successful run leaves: the pilot file with the new picture from offset 1560 on and
// everything else as it was, its backup equal to the original, no temporary file, and no
// other change in either folder.
void ExpectUpdated(const Game& game, const std::map<std::string, std::string>& before,
                   const std::string& base, const std::string& encoding) {
  std::map<std::string, std::string> want = before;
  const std::string original = before.at(base + ".CHR");
  std::string updated = original;
  if (updated.size() < 1560 + encoding.size()) updated.resize(1560 + encoding.size());
  updated.replace(1560, encoding.size(), encoding);
  want[base + ".CHR"] = updated;
  want[base + ".BAK"] = original;
  const std::map<std::string, std::string> after = e2e::Tree(game.C());
  EXPECT_EQ(after.count("TEMP.KVT"), 0u);
  EXPECT_EQ(after.size(), want.size());
  for (const auto& [name, contents] : want) {
    ASSERT_EQ(after.count(name), 1u) << name << " is missing";
    if (name == base + ".CHR") {
      const std::string& got = after.at(name);
      ASSERT_EQ(got.size(), contents.size()) << name;
      EXPECT_EQ(got.substr(0, 1560), contents.substr(0, 1560)) << "game data changed";
      EXPECT_EQ(got.substr(1560, encoding.size()), encoding) << "the new picture";
      EXPECT_EQ(got.substr(1560 + encoding.size()), contents.substr(1560 + encoding.size()))
          << "the tail behind the picture changed";
    } else {
      EXPECT_TRUE(after.at(name) == contents) << name << " differs";
    }
  }
  EXPECT_TRUE(e2e::Tree(game.Home()).empty()) << "something was written to D:";
}

// The frame is first pushed against the top-left corner, where it stays, then moved 3 right
// and 2 down.
constexpr std::string_view kFrameTo3x2 =
    "await graphics\nkey Left 2\nkey Up\nkey Right 3\nkey Down 2\nkey Enter\n";

TEST(WholeRun, PicksTheFileByKeyboardOrMouseAndWritesTheEncodedFrame) {
  struct Case {
    const char* how;
    std::vector<std::string> options;
    std::string pick;  // from the waiting dialog to the file being opened
  };
  const Case cases[] = {
      // Ctrl+PgUp goes from the path window to the drives, dirs and files windows in turn;
      // Enter on the files window's first line chooses it.
      {"keyboard", {"--no-mouse"}, "key CtrlPgUp 3\nkey Enter\n"},
      // A double click on the name in the first line of the files list.
      {"mouse", {}, "dclick 9 15\n"},
  };
  const Image picture = GameColourPicture();
  const std::string encoding = e2e::Encode(e2e::Under(picture, 3, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(picture));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    // Game colours only: no conversion question comes between the frame and the name.
    const Outcome out =
        game.Run(std::string(e2e::kToDialog) + c.pick + std::string(kFrameTo3x2) +
                     "await Enter name of character as it appears in KVT: \ntype ACE\nkey Enter\n",
                 c.options);
    EXPECT_EQ(out.status, 0) << out.errors;
    EXPECT_TRUE(e2e::SameText(out.Region(1, 1, 7, 80), R"(
Converting picture...

Enter name of character as it appears in KVT: ACE
Backing up ACE.CHR...
Replacing pilot picture...

Done.
)"));
    ExpectUpdated(game, before, "ACE", encoding);
  }
}

}  // namespace
