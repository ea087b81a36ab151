// Browsing in the file dialog of the real program: by typed path, into subdirectories and up
// with "..", onto the floppy drive with and without a diskette and onto other drives; each
// browse is looked at on the screen and then finished as a whole run, whose pilot file shows
// which picture was chosen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::kToTheEnd;
using e2e::Outcome;

// The dialog's windows: rows 1 to 24, columns 10 to 46.
std::string Dialog(const Outcome& out) {
  return out.Region(1, 10, 24, 46);
}

// C: holds the pilot, a picture in its root and one in PICS, which has a subdirectory OLD
// with a picture three levels further down;
// the home folder (D:) holds a third picture, and the diskette folder, kept beside C: and D:,
// a fourth.
struct Browse {
  Game game;
  e2e::fs::path diskette = game.Root() / "diskette";
  std::map<std::string, std::string> before, home, disk;

  Browse() {
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    testsupport::WriteFile(game.C() / "ROOT.GIF", e2e::Gif87a(e2e::GamePicture(0)));
    testsupport::WriteFile(game.C() / "PICS" / "FACE.GIF", e2e::Gif87a(e2e::GamePicture(1)));
    testsupport::WriteFile(
        game.C() / "PICS" / "OLD" / "BBBBBBBB" / "CCCCCCCC" / "DDDDDDDD" / "DEEP.GIF",
        e2e::Gif87a(e2e::GamePicture(6)));
    testsupport::WriteFile(diskette / "DISK.GIF", e2e::Gif87a(e2e::GamePicture(2)));
    testsupport::WriteFile(game.Home() / "HOME.GIF", e2e::Gif87a(e2e::GamePicture(3)));
    before = e2e::Tree(game.C());
    home = e2e::Tree(game.Home());
    disk = e2e::Tree(diskette);
  }
  // Pictures are only read: D: and the diskette stay as they were.
  void ExpectOthersUnchanged() const {
    EXPECT_EQ(e2e::Tree(game.Home()), home) << "D: changed";
    EXPECT_EQ(e2e::Tree(diskette), disk) << "the diskette changed";
  }
};

TEST(EndToEndDialog, BrowsesAndTheRunUsesThePictureFoundThere) {
  struct Case {
    const char* how;
    std::vector<std::string> options;
    std::string browse;  // ends with the screen to look at
    // {diskette} in an option or the script names the diskette folder
    e2e::DialogView screen;
    std::string choose;  // from that screen to the file being opened
    int picture;         // the GamePicture chosen
  };
  const Case cases[] = {
      {"a typed path and Chg Dir",
       {"--no-mouse"},
       // Tab starts editing the path; Ctrl+Y clears it; Tab ends the editing on "Chg Dir".
       "key Tab\nkey Ctrl+Y\ntype C:\\PICS\nkey Tab\nkey Enter\nawait C:\\PICS\n",
       {.path = "C:\\PICS", .files = {"FACE.GIF"}, .dirs = {".", "..", "OLD"}},
       "key CtrlPgUp 3\nkey Enter\n",
       1},
      {"into PICS, into OLD and back up with ..",
       {},
       "dclick 9 37\nawait C:\\PICS\ndclick 11 37\nawait C:\\PICS\\OLD\ndclick 10 37\n"
       "await C:\\PICS \nmouse 25 80\n",
       {.path = "C:\\PICS", .files = {"FACE.GIF"}, .dirs = {".", "..", "OLD"}},
       "dclick 9 15\n",
       1},
      {"the floppy drive, RETRY once a diskette is in",
       {},
       "dclick 18 36\nawait DRIVE A: NOT READY!\ndiskette {diskette}\nclick 20 7\nawait A:\\\n"
       "mouse 25 80\n",
       {.path = "A:\\", .files = {"DISK.GIF"}, .dirs = {"<NONE>"}},
       "dclick 9 15\n",
       2},
      // The field shows the end of a path longer than itself, and keeps the whole path:
      // OK finds it equal to the current directory.
      {"a typed path longer than the field",
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype C:\\PICS\\OLD\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\nkey Tab\nkey Enter\n"
       "await DEEP.GIF\n",
       {.path = "CS\\OLD\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD",
        .files = {"DEEP.GIF"},
        .dirs = {".", ".."}},
       "key Tab\nkey Enter\n",
       6},
      // One floppy drive answers to A: and B:; the diskette given at the start shows as B:.
      {"B:, the floppy drive's other letter",
       {"--floppy", "A={diskette}"},
       "dclick 19 36\nawait B:\\\nmouse 25 80\n",
       {.path = "B:\\", .files = {"DISK.GIF"}, .dirs = {"<NONE>"}},
       "dclick 9 15\n",
       2},
      // A folder mounted as E: makes five drives; the list scrolls to show the last.
      {"E:, a fifth drive",
       {"--no-mouse", "--mount", "E={diskette}"},
       "key CtrlPgUp\nkey End\nkey Enter\nawait E:\\\n",
       {.path = "E:\\",
        .files = {"DISK.GIF"},
        .dirs = {"<NONE>"},
        .drives = {"[-B-]", "[-C-]", "[-D-]", "[-E-]"},
        .drivesThumb = 21},
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      // A folder mounted as F: with no E:: every letter up to F is offered, E: answering as a
      // drive without media.
      {"F:, past a letter without a drive",
       {"--no-mouse", "--mount", "F={diskette}"},
       "key CtrlPgUp\nkey End\nkey Enter\nawait F:\\\n",
       {.path = "F:\\",
        .files = {"DISK.GIF"},
        .dirs = {"<NONE>"},
        .drives = {"[-C-]", "[-D-]", "[-E-]", "[-F-]"},
        .drivesThumb = 21},
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      {"a typed path on F:",
       {"--no-mouse", "--mount", "F={diskette}"},
       "key Tab\nkey Ctrl+Y\ntype F:\\\nkey Tab\nkey Enter\nawait F:\\\n",
       {.path = "F:\\", .files = {"DISK.GIF"}, .dirs = {"<NONE>"}, .drivesThumb = 17},
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      {"a typed path on another drive",
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype D:\\\nkey Tab\nkey Enter\nawait D:\\\n",
       {.path = "D:\\", .files = {"HOME.GIF"}, .dirs = {"<NONE>"}},
       "key CtrlPgUp 3\nkey Enter\n",
       3},
      // The diskette goes into A: and out again; a path change to the drive that is now
      // current and not ready, ignored, empties both lists; [-C-] goes back to C:.
      {"the diskette taken out again",
       {},
       "dclick 18 36\nawait DRIVE A: NOT READY!\ndiskette {diskette}\nclick 20 7\nawait A:\\\n"
       "diskette\nclick 2 20\nkey Ctrl+Y\ntype A:\\\nkey Tab\nkey Enter\nawait NOT READY!\n"
       "click 20 23\nawait A:NOT READY\nmouse 25 80\n",
       {.path = "A:NOT READY"},
       "dclick 20 36\nawait C:\\\ndclick 9 15\n",
       0},
  };
  auto named = [](std::string text, const Browse& b) {
    const size_t at = text.find("{diskette}");
    if (at != std::string::npos) text.replace(at, 10, b.diskette.string());
    return text;
  };
  auto browse = [&](const Case& c, const Browse& b) {
    return named(std::string(e2e::kToDialog) + c.browse, b);
  };
  auto options = [&](const Case& c, const Browse& b) {
    std::vector<std::string> o;
    for (const std::string& option : c.options) o.push_back(named(option, b));
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    {
      Browse b;
      const Outcome out = b.game.Run(browse(c, b), options(c, b));
      EXPECT_EQ(out.status, 3) << out.errors;
      EXPECT_TRUE(e2e::SameText(Dialog(out), e2e::DialogScreen(c.screen)));
      EXPECT_EQ(e2e::Tree(b.game.C()), b.before) << "browsing changed C:";
      b.ExpectOthersUnchanged();
    }
    Browse b;
    const Outcome out = b.game.Run(browse(c, b) + c.choose + std::string(kToTheEnd), options(c, b));
    EXPECT_EQ(out.status, 0) << out.errors;
    // The pilot is found in C:\ again, wherever the dialog went.
    e2e::ExpectUpdated(b.game, b.before, "ACE",
                       e2e::Encode(e2e::Under(e2e::GamePicture(c.picture), 0, 0)));
    b.ExpectOthersUnchanged();
  }
}

}  // namespace
