// The file dialog of the real program: browsing by typed path, subdirectories, "..", and the
// floppy drive with and without a diskette; each browse is looked at on the screen and then
// finished as a whole run, whose pilot file shows which picture was chosen. Then the dialog's
// refusals and its cancel, which leave every folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Outcome;

// From the picture on the screen to the end: the frame stays at the top-left corner.
constexpr std::string_view kToTheEnd =
    "await graphics\nkey Enter\nawait Enter name of character\ntype ACE\nkey Enter\n";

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
    const char* screen;
    std::string choose;  // from that screen to the file being opened
    int picture;         // the GamePicture chosen
  };
  const Case cases[] = {
      {"a typed path and Chg Dir",
       {"--no-mouse"},
       // Tab starts editing the path; Ctrl+Y clears it; Tab ends the editing on "Chg Dir".
       "key Tab\nkey Ctrl+Y\ntype C:\\PICS\nkey Tab\nkey Enter\nawait C:\\PICS\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ C:\PICS                           │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  FACE.GIF           ▒│  .         ▒
│                     ▒│  ..        ▒
│                     ▒│  OLD       ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key CtrlPgUp 3\nkey Enter\n",
       1},
      {"into PICS, into OLD and back up with ..",
       {},
       "dclick 9 37\nawait C:\\PICS\ndclick 11 37\nawait C:\\PICS\\OLD\ndclick 10 37\n"
       "await C:\\PICS \nmouse 25 80\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ C:\PICS                           │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  FACE.GIF           ▒│  .         ▒
│                     ▒│  ..        ▒
│                     ▒│  OLD       ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "dclick 9 15\n",
       1},
      {"the floppy drive, RETRY once a diskette is in",
       {},
       "dclick 18 36\nawait DRIVE A: NOT READY!\ndiskette {diskette}\nclick 20 7\nawait A:\\\n"
       "mouse 25 80\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ A:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DISK.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "dclick 9 15\n",
       2},
      // The field shows the end of a path longer than itself, and keeps the whole path:
      // OK finds it equal to the current directory.
      {"a typed path longer than the field",
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype C:\\PICS\\OLD\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\nkey Tab\nkey Enter\n"
       "await DEEP.GIF\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ CS\OLD\BBBBBBBB\CCCCCCCC\DDDDDDDD │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DEEP.GIF           ▒│  .         ▒
│                     ▒│  ..        ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key Tab\nkey Enter\n",
       6},
      // One floppy drive answers to A: and B:; the diskette given at the start shows as B:.
      {"B:, the floppy drive's other letter",
       {"--floppy", "A={diskette}"},
       "dclick 19 36\nawait B:\\\nmouse 25 80\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ B:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DISK.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "dclick 9 15\n",
       2},
      // A folder mounted as E: makes five drives; the list scrolls to show the last.
      {"E:, a fifth drive",
       {"--no-mouse", "--mount", "E={diskette}"},
       "key CtrlPgUp\nkey End\nkey Enter\nawait E:\\\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ E:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DISK.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
│                     ▒│  [-E-]     ■
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      // A folder mounted as F: with no E:: every letter up to F is offered, E: answering as a
      // drive without media.
      {"F:, past a letter without a drive",
       {"--no-mouse", "--mount", "F={diskette}"},
       "key CtrlPgUp\nkey End\nkey Enter\nawait F:\\\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ F:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DISK.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
│                     ▒│  [-E-]     ▒
│                     ▒│  [-F-]     ■
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      {"a typed path on F:",
       {"--no-mouse", "--mount", "F={diskette}"},
       "key Tab\nkey Ctrl+Y\ntype F:\\\nkey Tab\nkey Enter\nawait F:\\\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ F:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  DISK.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ■
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key CtrlPgUp 3\nkey Enter\n",
       2},
      {"a typed path on another drive",
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype D:\\\nkey Tab\nkey Enter\nawait D:\\\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ D:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  HOME.GIF           ▒│  <NONE>    ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
       "key CtrlPgUp 3\nkey Enter\n",
       3},
      // The diskette goes into A: and out again; a path change to the drive that is now
      // current and not ready, ignored, empties both lists; [-C-] goes back to C:.
      {"the diskette taken out again",
       {},
       "dclick 18 36\nawait DRIVE A: NOT READY!\ndiskette {diskette}\nclick 20 7\nawait A:\\\n"
       "diskette\nclick 2 20\nkey Ctrl+Y\ntype A:\\\nkey Tab\nkey Enter\nawait NOT READY!\n"
       "click 20 23\nawait A:NOT READY\nmouse 25 80\n",
       R"(
┌──────────────┤PATH├───────────────┐
│ A:NOT READY                       │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)",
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
      EXPECT_TRUE(e2e::SameText(Dialog(out), c.screen));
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

void NoPictures(const Game& game) {
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
}

// 250 pictures P000.GIF .. P249.GIF, more than the list holds; written in descending order, so
// a list cut before it is sorted would not show the first names.
void ManyPictures(const Game& game) {
  NoPictures(game);
  for (int i = 249; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.GIF", i);
    testsupport::WriteFile(game.C() / name, "GIF87a");
  }
}

void Pictures(const Game& game) {
  NoPictures(game);
  testsupport::WriteFile(game.C() / "ROOT.GIF", e2e::Gif87a(e2e::GamePicture(0)));
  e2e::fs::create_directories(game.C() / "PICS");
}

// The no-file window over the list windows and the desktop (rows 17 to 25, columns 1 to 38).
constexpr const char* kNoFilesSelected = R"(
┌───────────────────────────────────┐
│                                   │A
│ No files were selected.           │B
│                                   │C
│                                   │D
│       OK ▄                        │─
│       ▀▀▀▀                        │
└───────────────────────────────────┘k
▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓
)";

// The dialog as it opens on C:\ over the Pictures game: what the cases below that change nothing
// must leave on the screen.
constexpr const char* kAsOpened = R"(
┌──────────────┤PATH├───────────────┐
│ C:\                               │
│                                   │
│   Chg Dir ▄  OK ▄  Cancel ▄       │
│   ▀▀▀▀▀▀▀▀▀  ▀▀▀▀  ▀▀▀▀▀▀▀▀       │
└───────────────────────────────────┘
┌───┤SELECT FILES├───┤↑┌───┤DIRS├──┤↑
│                     ▒│            ▒
│  ROOT.GIF           ▒│  PICS      ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒│            ▒
│                     ▒└───────────┤↓
│                     ▒┌──┤DRIVES├─┤↑
│                     ▒│            ▒
│                     ▒│  [-A-]     ▒
│                     ▒│  [-B-]     ▒
│                     ▒│  [-C-]     ▒
│                     ▒│  [-D-]     ▒
└────────────────────┤↓└───────────┤↓
║         Double Click File         ║
╚═══ Or Select File and Click OK ═══╝
)";

TEST(EndToEndDialog, RefusalsAndCancelLeaveEveryFolderAsItWas) {
  struct Case {
    const char* how;
    void (*fill)(const Game&);
    std::vector<std::string> options;
    std::string script;            // after the dialog is up; ends with the screen to look at
    int top, left, bottom, right;  // the part of the screen looked at
    const char* screen;
    int status;
  };
  const Case cases[] = {
      // The drive census counts A: to D:; [-A-] with no diskette brings up the not-ready
      // window, and IGNORE leaves the lists as they were.
      {"the empty floppy drive",
       Pictures,
       {},
       "dclick 18 36\nawait NOT READY!\nmouse 25 80\n",
       16,
       1,
       24,
       33,
       R"(
┌─────────────────────────────┐▒┌
│                             │▒│
│   DRIVE A: NOT READY!       │▒│
│                             │▒│
│    RETRY ▄        IGNORE ▄  │▒│
│    ▀▀▀▀▀▀▀        ▀▀▀▀▀▀▀▀  │▒│
│                             │↓└
└─────────────────────────────┘ F
▓▓▓▓▓▓▓▓▓╚═══ Or Select File and
)",
       3},
      {"the empty floppy drive ignored",
       Pictures,
       {},
       "dclick 18 36\nawait NOT READY!\nclick 20 23\nmouse 25 80\n",
       1,
       10,
       24,
       46,
       kAsOpened,
       3},
      // By keyboard: Esc does nothing in the not-ready window (had it closed it, the keys after
      // it would pick [-A-] again in the drives list); Tab goes to RETRY, then to IGNORE.
      {"the empty floppy drive ignored by keyboard",
       Pictures,
       {"--no-mouse"},
       "key CtrlPgUp\nkey Enter\nawait NOT READY!\nkey Esc\nkey Tab 2\nkey Enter\n",
       1,
       10,
       24,
       46,
       kAsOpened,
       3},
      // The dialog's windows cannot be moved or resized: a right press on a corner, a held
      // press on a top-left corner, both buttons over a window; each dragged away.
      {"moves and resizes tried",
       Pictures,
       {},
       "press 22 10 right\nwait 5\nmouse 24 20\nwait 5\nrelease right\n"
       "press 7 10 left\nwait 6\nmouse 10 15\nwait 5\nrelease left\n"
       "press 1 10 left\nwait 6\nmouse 5 20\nrelease left\n"
       "press 22 46 left\npress 22 46 right\nwait 3\nmouse 23 60\nrelease right\nrelease left\n"
       "mouse 25 80\n",
       1,
       10,
       24,
       46,
       kAsOpened,
       3},
      // "." and "<NONE>" in the dirs list lead nowhere.
      {"<NONE> in the dirs list",
       NoPictures,
       {},
       "dclick 9 37\nmouse 25 80\n",
       7,
       33,
       15,
       46,
       R"(
┌───┤DIRS├──┤↑
│            ▒
│  <NONE>    ▒
│            ▒
│            ▒
│            ▒
│            ▒
│            ▒
└───────────┤↓
)",
       3},
      // Enter on "." in PICS leaves the dirs window current: Down and Enter then take ".." back
      // to C:\ (had it refreshed the lists, the path window would have had the keys).
      {". in the dirs list",
       Pictures,
       {"--no-mouse"},
       "key CtrlPgUp 2\nkey Enter\nawait C:\\PICS\nkey CtrlPgUp 2\nkey Enter\nkey Down\nkey Enter\n"
       "await ROOT.GIF\n",
       1,
       10,
       24,
       46,
       kAsOpened,
       3},
      // The field says C:\PICS, the current directory is C:\; OK refuses to choose.
      {"a typed path not made current",
       Pictures,
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype C:\\PICS\nkey Tab\nkey Tab\nkey Enter\nawait Ambiguous\n",
       6,
       1,
       18,
       58,
       R"(
┌───────────────────────────────────────────────────────┐▓
│                                                       │▓
│ Ambiguous path name detected - files NOT processed.   │▓
│ Above path does not match current drive & dir:        │▓
│ C:\                                                   │▓
│                                                       │▓
│ If necessary, use the Chg Dir button to change paths. │▓
│ Then use the GO button to process selected files.     │▓
│                                                       │▓
│       OK ▄                                            │▓
│       ▀▀▀▀                                            │▓
└───────────────────────────────────────────────────────┘▓
▓▓▓▓▓▓▓▓▓│                     ▒│  [-A-]     ▒▓▓▓▓▓▓▓▓▓▓▓▓
)",
       3},
      // Chg Dir: a letter outside A: to D: as typed, a directory that is not there, and the
      // empty floppy drive ignored, after which the lists show C: again.
      {"Chg Dir to Q:",
       Pictures,
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype Q:\\\nkey Tab\nkey Enter\n",
       9,
       1,
       16,
       37,
       R"(
┌───────────────────────────────────┐
│                                   │
│ Invalid drive letter specified: Q │
│                                   │
│       OK ▄                        │
│       ▀▀▀▀                        │
│                                   │
└───────────────────────────────────┘
)",
       3},
      {"Chg Dir to q:",
       Pictures,
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype q:x\nkey Tab\nkey Enter\n",
       9,
       1,
       16,
       37,
       R"(
┌───────────────────────────────────┐
│                                   │
│ Invalid drive letter specified: q │
│                                   │
│       OK ▄                        │
│       ▀▀▀▀                        │
│                                   │
└───────────────────────────────────┘
)",
       3},
      {"Chg Dir to 1:",
       Pictures,
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype 1:\\\nkey Tab\nkey Enter\n",
       9,
       1,
       16,
       37,
       R"(
┌───────────────────────────────────┐
│                                   │
│ Invalid drive letter specified: 1 │
│                                   │
│       OK ▄                        │
│       ▀▀▀▀                        │
│                                   │
└───────────────────────────────────┘
)",
       3},
      {"Chg Dir to a missing directory",
       Pictures,
       {"--no-mouse"},
       "key Tab\nkey Ctrl+Y\ntype NOPE\nkey Tab\nkey Enter\n",
       9,
       1,
       16,
       37,
       R"(
┌───────────────────────────────────┐
│                                   │
│ Invalid dir name specified        │
│                                   │
│       OK ▄                        │
│       ▀▀▀▀                        │
│                                   │
└───────────────────────────────────┘
)",
       3},
      {"Chg Dir to the empty floppy drive, ignored",
       Pictures,
       {},
       "click 2 20\nkey Ctrl+Y\ntype A:\\\nkey Tab\nkey Enter\nawait NOT READY!\nclick 20 23\n"
       "mouse 25 80\n",
       1,
       10,
       24,
       46,
       kAsOpened,
       3},
      {"OK on <NONE>",
       NoPictures,
       {},
       "click 4 25\nawait No files were selected.\nmouse 25 80\n",
       17,
       1,
       25,
       38,
       kNoFilesSelected,
       3},
      // 199 names, the first in character-code order, and the kit's last line; Enter on that
      // line chooses nothing.
      {"the end of a cut list",
       ManyPictures,
       {"--no-mouse"},
       "key CtrlPgUp 3\nkey End\nkey Enter\n",
       7,
       10,
       22,
       32,
       R"(
┌───┤SELECT FILES├───┤↑
│                     ▒
│  P187.GIF           ▒
│  P188.GIF           ▒
│  P189.GIF           ▒
│  P190.GIF           ▒
│  P191.GIF           ▒
│  P192.GIF           ▒
│  P193.GIF           ▒
│  P194.GIF           ▒
│  P195.GIF           ▒
│  P196.GIF           ▒
│  P197.GIF           ▒
│  P198.GIF           ▒
│  (Incomplete List)  ■
└────────────────────┤↓
)",
       3},
      {"OK on (Incomplete List)",
       ManyPictures,
       {},
       "click 9 15\nkey End\nclick 4 25\nawait No files were selected.\nmouse 25 80\n",
       17,
       1,
       25,
       38,
       kNoFilesSelected,
       3},
      // A diskette folder that is not there is refused when the script is read: status 2 and
      // nothing runs (the dialog tests cover the list's read error itself).
      {"a diskette folder that is not there",
       Pictures,
       {},
       "dclick 18 36\nawait NOT READY!\ndiskette {root}/no-such-folder\nclick 20 7\n",
       1,
       1,
       25,
       80,
       R"(
)",
       2},
      // Cancel closes the dialog and the program ends on a cleared screen, having read nothing.
      {"Cancel",
       Pictures,
       {},
       "click 4 32\n",
       1,
       1,
       25,
       80,
       R"(
)",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    c.fill(game);
    const auto before = e2e::Tree(game.C());
    std::string script = std::string(e2e::kToDialog) + c.script;
    if (const size_t at = script.find("{root}"); at != std::string::npos) {
      script.replace(at, 6, game.Root().string());
    }
    const Outcome out = game.Run(script, c.options);
    EXPECT_EQ(out.status, c.status) << out.errors;
    EXPECT_TRUE(e2e::SameText(out.Region(c.top, c.left, c.bottom, c.right), c.screen));
    EXPECT_EQ(e2e::Tree(game.C()), before);
    EXPECT_TRUE(e2e::Tree(game.Home()).empty());
  }
}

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

}  // namespace

namespace {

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
