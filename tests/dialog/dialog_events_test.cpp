// The dialog's own reactions: a floppy drive picked in the drives list with the single-floppy
// byte, a listed directory that cannot be entered, a typed path on a current drive that is not
// ready, the dirs lines that do nothing, and the colour 4 remap while windows come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/disk.h"
#include "tests/dialog/dialog_support.h"

namespace dialogtest {
namespace {

const std::vector<std::string> kCancel = {"Tab", "Tab", "Tab", "Tab", "Enter"};

TEST(FileDialog, PickingTheOtherFloppyLetterWritesTheSingleFloppyByte) {
  struct Case {
    const char* name;
    bool insert;  // a diskette goes in while the not-ready window is up
    std::vector<std::string> answer;
    std::vector<std::string> cancel;
    int byteAfter;
    const char* field;  // the path field afterwards
  };
  const std::vector<Case> cases = {
      // The drives window stays current: on to the path window, then Cancel.
      {"IGNORE puts the byte back and leaves the dialog as it was",
       false,
       {"Tab", "Tab", "Enter"},
       {"CtrlPgUp", "CtrlPgUp", "CtrlPgUp", "Tab", "Tab", "Tab", "Tab", "Enter"},
       0,
       "C:\\"},
      // After the refresh the path window is current.
      {"RETRY with a diskette switches to B", true, {"Tab", "Enter"}, kCancel, 1, "B:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogMachine m({.singleFloppy = -1});
    int during = -1;
    auto record = m.Host().onPoll;
    m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
      record(pc, kind);
      if (during < 0 && m.Shows("DRIVE B: NOT READY!")) {
        during = m.FloppyByte();
        if (c.insert) pc.Disk().InsertDiskette(m.DDir("diskette").string());
      }
    };
    m.Keys({"CtrlPgUp", "Down", "Enter"});
    m.Keys(c.answer);
    m.Keys(c.cancel);
    EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(m.FloppyByte(), c.byteAfter);
    // The last screen before Cancel.
    ASSERT_FALSE(m.screens.empty());
    EXPECT_NE(m.screens.back().find(std::string("│ ") + c.field + "  "), std::string::npos);
    EXPECT_EQ(m.CurrentDrive(), c.field[0] == 'B' ? "B" : "C");
    EXPECT_EQ(kit::WindowCount, 0);
  }
}

TEST(FileDialog, AListedDirectoryThatCannotBeEnteredIsNamedInTheErrorWindow) {
  DialogMachine m({.startDir = "GAMES"});
  m.CDir("GAMES/PICS");
  auto record = m.Host().onPoll;
  m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    if (m.Shows("PATH")) std::filesystem::remove_all(m.c.Path() / "GAMES" / "PICS");
    record(pc, kind);
  };
  // The dirs list: ".", "..", "PICS".
  m.Keys({"CtrlPgUp", "CtrlPgUp", "Down", "Down", "Enter", "Esc"});
  // The dirs window is still current: through the files window to the path window.
  m.Keys({"CtrlPgUp", "CtrlPgUp"});
  m.Keys(kCancel);
  EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
  EXPECT_TRUE(m.Saw("┤ ERROR ├"));
  EXPECT_TRUE(m.Saw("│ Could not change into the selected directory:"));
  EXPECT_TRUE(m.Saw("│ PICS "));
  EXPECT_EQ(m.CurrentDir(), "\\GAMES");
  EXPECT_EQ(kit::WindowCount, 0);
}

TEST(FileDialog, ATypedPathOnTheCurrentDriveThatIsNotReadyEmptiesTheLists) {
  DialogMachine m({.diskette = true, .startOnFloppy = true});
  testsupport::WriteFile(m.d.Path() / "diskette" / "FACE.GIF", "GIF87a");
  bool ejected = false;
  auto record = m.Host().onPoll;
  m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    if (!ejected && m.Shows("FACE.GIF")) {
      pc.Disk().EjectDiskette();
      ejected = true;
    }
    record(pc, kind);
  };
  // Chg Dir with the field as it is ("A:\"), then IGNORE.
  m.Keys({"Tab", "Tab", "Enter", "Tab", "Tab", "Enter"});
  m.Keys({"Tab", "Tab", "Enter"});  // Cancel: the focus is still on Chg Dir
  EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
  EXPECT_TRUE(m.Saw("DRIVE A: NOT READY!"));
  EXPECT_TRUE(m.Saw("│ A:NOT READY "));
  EXPECT_EQ(kit::WindowCount, 0);
}

TEST(FileDialog, DotAndNoneInTheDirsListDoNothing) {
  const std::pair<const char*, const char*> cases[] = {{"GAMES", "\\GAMES"}, {".", "\\"}};
  for (const auto& [start, dir] : cases) {
    SCOPED_TRACE(start);
    DialogMachine m({.startDir = start});
    // The first line of the dirs list: "." in a subdirectory, "<NONE>" in an empty root.
    m.Keys({"CtrlPgUp", "CtrlPgUp", "Enter", "Esc"});
    m.Keys({"CtrlPgUp", "CtrlPgUp"});
    m.Keys(kCancel);
    EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
    EXPECT_TRUE(m.Host().tones.empty());
    EXPECT_EQ(m.CurrentDir(), dir);
    EXPECT_EQ(kit::WindowCount, 0);
  }
}

TEST(FileDialog, TheTextPaletteShowsColour4LightBlueWhileTheDialogIsBuiltAndClosed) {
  DialogMachine m;
  std::vector<std::pair<int, int>> seen;  // (palette entry 4, open windows) as they change
  auto record = m.Host().onPoll;
  m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    const std::pair<int, int> now = {pc.Vid().State().attributePalette[4], kit::WindowCount};
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    record(pc, kind);
  };
  m.Keys(kCancel);
  EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
  // Built in light blue, waiting in red, closed in light blue, red again at the end.
  const auto waiting = std::find(seen.begin(), seen.end(), std::pair<int, int>{4, 5});
  ASSERT_NE(waiting, seen.end());
  ASSERT_NE(waiting, seen.begin());
  for (auto it = seen.begin(); it != seen.end(); ++it) {
    if (it != waiting) {
      EXPECT_EQ(it->first, 57) << "with " << it->second << " windows open";
    }
  }
  EXPECT_EQ(seen.back().second, 0);
  EXPECT_EQ(m.Pc().Vid().State().attributePalette[4], 4);
}

TEST(ChooseFile, AStartingDriveThatIsNotReadyAfterTheDialogIsLeftAsItIs) {
  DialogMachine m({.diskette = true, .startOnFloppy = true});
  // Over to C:, then the diskette goes; Cancel; IGNORE when A: is made current again.
  m.Keys({"CtrlPgUp", "Down", "Down", "Enter"});
  auto record = m.Host().onPoll;
  m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    if (m.Shows("│ C:\\ ")) pc.Disk().EjectDiskette();
    record(pc, kind);
  };
  m.Keys(kCancel);
  m.Keys({"Tab", "Tab", "Enter"});
  EXPECT_EQ(m.Run(dialog::ChooseFile), std::nullopt);
  EXPECT_TRUE(m.Saw("IGNORE"));
  EXPECT_TRUE(m.Saw("DRIVE A: NOT READY!"));
  EXPECT_EQ(m.CurrentDrive(), "C");
  EXPECT_EQ(dialog::Shared.IgnoreAllowed, 1);
  EXPECT_EQ(kit::WindowCount, 0);
}

}  // namespace
}  // namespace dialogtest

namespace dialogtest {
namespace {

// The census can offer a letter DOS does not know (a gap below the last usable drive); picking
// it is refused with a beep and the dialog stays as it was instead of ending the program.
TEST(FileDialog, PickingADriveDosDoesNotKnowBeepsAndKeepsTheDialog) {
  DialogMachine m({.driveCount = 5});
  m.Keys({"CtrlPgUp", "Down", "Down", "Down", "Down", "Enter"});
  m.Keys({"CtrlPgUp", "CtrlPgUp", "CtrlPgUp", "Tab", "Tab", "Tab", "Tab", "Enter"});
  const size_t tonesBefore = m.Host().tones.size();
  EXPECT_EQ(m.Run(dialog::FileDialog), std::nullopt);
  EXPECT_GT(m.Host().tones.size(), tonesBefore);
  EXPECT_EQ(m.CurrentDrive(), "C");
  EXPECT_EQ(kit::WindowCount, 0);
}

}  // namespace
}  // namespace dialogtest
