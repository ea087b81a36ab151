// Refusals of the file dialog of the real program and its cancel: the empty floppy drive, paths
// it cannot change to, entries that lead nowhere, OK with nothing chosen. Each leaves every
// folder as it was.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::ManyPictures;
using e2e::NoPictures;
using e2e::Outcome;
using e2e::Pictures;

// A run that gets to the dialog, then a script; what it leaves on the screen and its status.
struct Case {
  const char* how;
  void (*fill)(const Game&);
  std::vector<std::string> options;
  std::string script;            // after the dialog is up; ends with the screen to look at
  int top, left, bottom, right;  // the part of the screen looked at
  std::string screen;
  int status;
};

// Runs each case in a fresh game ({root} in a script names the game's folder): the screen and
// the status as told, C: as it was and D: still empty.
void ExpectFoldersAsTheyWere(const std::vector<Case>& cases) {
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

// The dialog as it opens on C:\ over the Pictures game: what the cases that change nothing must
// leave on the screen.
std::string AsOpened() {
  return e2e::DialogScreen({.path = "C:\\", .files = {"ROOT.GIF"}, .dirs = {"PICS"}});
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

// The drive census counts A: to D:; [-A-] with no diskette brings up the not-ready window, and
// IGNORE leaves the lists as they were.
TEST(EndToEndDialog, TheEmptyFloppyDriveIgnoredLeavesTheListsAsTheyWere) {
  ExpectFoldersAsTheyWere({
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
       AsOpened(),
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
       AsOpened(),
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
       AsOpened(),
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
       "\n",
       2},
  });
}

// Chg Dir: a letter outside A: to D: as typed, a directory that is not there.
TEST(EndToEndDialog, ChgDirRefusesPathsItCannotReach) {
  // The message window (rows 9 to 16, columns 1 to 37) saying `message`.
  auto refused = [](std::string message) {
    message.resize(33, ' ');
    return "\n┌───────────────────────────────────┐\n"
           "│                                   │\n"
           "│ " +
           message +
           " │\n"
           "│                                   │\n"
           "│       OK ▄                        │\n"
           "│       ▀▀▀▀                        │\n"
           "│                                   │\n"
           "└───────────────────────────────────┘\n";
  };
  const struct {
    const char* typed;
    const char* message;
  } paths[] = {
      {"Q:\\", "Invalid drive letter specified: Q"},
      {"q:x", "Invalid drive letter specified: q"},
      {"1:\\", "Invalid drive letter specified: 1"},
      {"NOPE", "Invalid dir name specified"},
  };
  std::vector<Case> cases;
  for (const auto& p : paths) {
    cases.push_back({p.typed,
                     Pictures,
                     {"--no-mouse"},
                     "key Tab\nkey Ctrl+Y\ntype " + std::string(p.typed) + "\nkey Tab\nkey Enter\n",
                     9,
                     1,
                     16,
                     37,
                     refused(p.message),
                     3});
  }
  ExpectFoldersAsTheyWere(cases);
}

TEST(EndToEndDialog, EntriesThatLeadNowhereChangeNothing) {
  ExpectFoldersAsTheyWere({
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
       AsOpened(),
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
       AsOpened(),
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
  });
}

TEST(EndToEndDialog, NothingChosenAndCancelReadNothing) {
  ExpectFoldersAsTheyWere({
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
      // Cancel closes the dialog and the program ends on a cleared screen, having read nothing.
      {"Cancel", Pictures, {}, "click 4 32\n", 1, 1, 25, 80, "\n", 1},
  });
}

}  // namespace
