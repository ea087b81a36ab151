// Lists of the file dialog of the real program: a choice far down a long list, host names that
// differ only in case, and a picture the user may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::kToTheEnd;
using e2e::ManyPictures;
using e2e::NoPictures;
using e2e::Outcome;

// Far down the cut list: 150 lines down from the first, the 151st name is chosen and the run
// reads that file.
TEST(EndToEndDialog, ChoosesAFileFarDownALongList) {
  Game game;
  ManyPictures(game);
  testsupport::WriteFile(game.C() / "P150.GIF", e2e::Gif87a(e2e::GamePicture(7)));
  const auto before = e2e::Tree(game.C());
  const std::string scroll = std::string(e2e::kToDialog) + "key CtrlPgUp 3\nkey Down 150\n";
  Outcome out = game.Run(scroll, {"--no-mouse"});
  EXPECT_EQ(out.status, 3) << out.errors;
  // The view follows the current line down to the bottom row of the list; the thumb stands
  // for first line 139 of 200 (cell 9 of the 14-cell track).
  EXPECT_TRUE(e2e::SameText(out.Region(7, 10, 22, 32), R"(
┌───┤SELECT FILES├───┤↑
│                     ▒
│  P138.GIF           ▒
│  P139.GIF           ▒
│  P140.GIF           ▒
│  P141.GIF           ▒
│  P142.GIF           ▒
│  P143.GIF           ▒
│  P144.GIF           ▒
│  P145.GIF           ▒
│  P146.GIF           ■
│  P147.GIF           ▒
│  P148.GIF           ▒
│  P149.GIF           ▒
│  P150.GIF           ▒
└────────────────────┤↓
)"));
  out = game.Run(scroll + "key Enter\n" + std::string(kToTheEnd), {"--no-mouse"});
  EXPECT_EQ(out.status, 0) << out.errors;
  e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(e2e::Under(e2e::GamePicture(7), 0, 0)));
}

// A host folder may hold names that differ only in case; DOS shows them as two files, and
// each name listed opens its own file.
TEST(EndToEndDialog, HostNamesDifferingInCaseAreTwoFiles) {
  std::vector<int> chosen;
  for (int line : {9, 10}) {
    Game game;
    NoPictures(game);
    testsupport::WriteFile(game.C() / "FACE.GIF", e2e::Gif87a(e2e::GamePicture(12)));
    testsupport::WriteFile(game.C() / "face.gif", e2e::Gif87a(e2e::GamePicture(13)));
    const auto before = e2e::Tree(game.C());
    const Outcome out = game.Run(std::string(e2e::kToDialog) + "dclick " + std::to_string(line) +
                                 " 15\n" + std::string(kToTheEnd));
    EXPECT_EQ(out.status, 0) << out.errors;
    const std::string chr = testsupport::ReadFile(game.C() / "ACE.CHR");
    for (int picture : {12, 13}) {
      const std::string encoding = e2e::Encode(e2e::Under(e2e::GamePicture(picture), 0, 0));
      if (chr.compare(1560, encoding.size(), encoding) == 0) {
        e2e::ExpectUpdated(game, before, "ACE", encoding);
        chosen.push_back(picture);
      }
    }
  }
  ASSERT_EQ(chosen.size(), 2u) << "a choice read neither picture";
  EXPECT_NE(chosen[0], chosen[1]) << "both names opened the same file";
}

// A picture the user may read but not write (mode 0444, as on a read-only mount or in another
// user's folder) is listed and can be chosen; it is never written.
TEST(EndToEndDialog, APictureTheUserCannotWriteIsListedAndChosen) {
  Game game;
  NoPictures(game);
  const auto picture = game.Home() / "LOCKED.GIF";
  testsupport::WriteFile(picture, e2e::Gif87a(e2e::GamePicture(14)));
  ::chmod(picture.c_str(), 0444);
  const auto before = e2e::Tree(game.C());
  const Outcome out = game.Run(
      std::string(e2e::kToDialog) + "key Tab\nkey Ctrl+Y\ntype D:\\\nkey Tab\nkey Enter\n" +
          "await LOCKED.GIF\nkey CtrlPgUp 3\nkey Enter\n" + std::string(kToTheEnd),
      {"--no-mouse"});
  EXPECT_EQ(out.status, 0) << out.errors;
  e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(e2e::Under(e2e::GamePicture(14), 0, 0)));
  EXPECT_EQ(testsupport::ReadFile(picture), e2e::Gif87a(e2e::GamePicture(14)));
}

}  // namespace
