// The dialog's frame and result: the default drive that cannot be made ready, the chosen
// path, the starting drive and directory made current again, and lists that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/disk.h"
#include "tests/dialog/dialog_support.h"

namespace dialogtest {
namespace {

using testsupport::EndStatus;

const std::vector<std::string> kIgnore = {"Tab", "Tab", "Enter"};
// From the path window with nothing focused: through the text field and Chg Dir to OK.
const std::vector<std::string> kOk = {"Tab", "Tab", "Tab", "Enter"};
const std::vector<std::string> kCancel = {"Tab", "Tab", "Tab", "Tab", "Enter"};

TEST(ChooseFile, ADefaultDriveThatIsNotReadyEndsTheDialogBeforeItOpens) {
  // The window waits for one event: its button or Esc.
  for (const std::vector<std::string>& close :
       {std::vector<std::string>{"Tab", "Enter"}, std::vector<std::string>{"Esc"}}) {
    SCOPED_TRACE(close.front());
    DialogMachine m({.startOnFloppy = true});
    m.Keys(kIgnore);
    m.Keys(close);
    EXPECT_EQ(EndStatus(dialog::ChooseFile), std::nullopt);
    EXPECT_TRUE(m.Saw("DRIVE A: NOT READY!"));
    EXPECT_EQ(Region(m.FirstShowing("Default drive"), 3, 1, 10, 43),
              R"(┌─────────────────────────────────────────┐
│                                         │
│ Default drive could not be made ready   │
│ Program terminating ...                 │
│                                         │
│       BYE! ▄                            │
│       ▀▀▀▀▀▀                            │
└─────────────────────────────────────────┘
)");
    EXPECT_FALSE(m.Saw("DRIVES"));
    EXPECT_EQ(dialog::Shared.ChosenFile, "");
    EXPECT_EQ(kit::WindowCount, 0);
    EXPECT_TRUE(m.keys.empty());
    EXPECT_EQ(m.Host().tones.size(), 2u);  // the not-ready window and the default drive window
  }
}

TEST(ChooseFile, TheChosenPathJoinsDriveDirectoryAndName) {
  const std::pair<const char*, const char*> cases[] = {
      {".", "C:\\FACE.GIF"},
      {"GAMES/PICS", "C:\\GAMES\\PICS\\FACE.GIF"},
  };
  for (const auto& [start, chosen] : cases) {
    SCOPED_TRACE(chosen);
    DialogMachine m({.startDir = start});
    m.CFile(std::string(start) + "/FACE.GIF");
    m.Keys(kOk);
    EXPECT_EQ(EndStatus(dialog::ChooseFile), std::nullopt);
    EXPECT_EQ(dialog::Shared.ChosenFile, chosen);
    // The dialog's windows stay; the driver clears the screen.
    EXPECT_EQ(kit::WindowCount, 5);
  }
}

struct BrowseCase {
  const char* name;
  std::vector<std::string> keys;  // browsing, from the path window
  const char* seen;               // the path field while browsing
  const char* dDir;               // D:'s own current directory afterwards
};

TEST(ChooseFile, TheStartingDriveAndDirectoryAreCurrentAgainAfterTheDialog) {
  const std::vector<BrowseCase> cases = {
      {"up to the parent on the same drive",
       {"CtrlPgUp", "CtrlPgUp", "Down", "Enter"},
       "C:\\GAMES ",
       "\\"},
      {"another drive and a directory there",
       {"CtrlPgUp", "Down", "Down", "Down", "Enter", "CtrlPgUp", "CtrlPgUp", "Enter"},
       "D:\\SUB ",
       "\\SUB"},
  };
  for (const BrowseCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogMachine m({.startDir = "GAMES/PICS"});
    m.DDir("SUB");
    m.Keys(c.keys);
    m.Keys(kCancel);
    EXPECT_EQ(EndStatus(dialog::ChooseFile), std::nullopt);
    EXPECT_TRUE(m.Saw(c.seen));
    EXPECT_EQ(dialog::Shared.ChosenFile, "");
    EXPECT_EQ(kit::WindowCount, 0);
    EXPECT_EQ(m.CurrentDrive(), "C");
    EXPECT_EQ(m.CurrentDir(), "\\GAMES\\PICS");
    EXPECT_EQ(platform::GetCurrentDir("D"), c.dDir);
    // Left at 1 for the reading of the chosen file.
    EXPECT_EQ(dialog::Shared.IgnoreAllowed, 1);
  }
}

TEST(ChooseFile, AStartingDirectoryThatIsGoneEndsTheProgram) {
  DialogMachine m({.startDir = "GAMES/PICS"});
  auto record = m.Host().onPoll;
  m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    record(pc, kind);
    if (m.Shows("PATH")) std::filesystem::remove_all(m.c.Path() / "GAMES");
  };
  m.Keys(kCancel);
  EXPECT_EQ(EndStatus(dialog::ChooseFile), 1);
  EXPECT_EQ(kit::WindowCount, 0);
}

TEST(FileDialog, AListThatCannotBeReadShowsTheDosCodeAndClosesTheDialog) {
  struct Case {
    const char* gone_when;  // the folder goes when the screen shows this ("" before the start)
    const char* message;
  };
  const Case cases[] = {
      {"", "Unknown error reading sub-dirs:  3"},
      {"DIRS", "Unknown error reading files:  3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DialogMachine m({.startDir = "GAMES/PICS"});
    const auto folder = m.c.Path() / "GAMES";
    if (c.gone_when[0] == '\0') std::filesystem::remove_all(folder);
    auto record = m.Host().onPoll;
    m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
      if (c.gone_when[0] != '\0' && m.Shows(c.gone_when)) std::filesystem::remove_all(folder);
      record(pc, kind);
    };
    m.Keys({"Esc"});
    dialog::FileDialog();
    EXPECT_EQ(Region(m.FirstShowing(c.message), 14, 6, 21, 52),
              std::string("┌─────────────────────────────────────────────┐\n"
                          "│                                             │\n"
                          "│   ") +
                  c.message + std::string(42 - std::string(c.message).size(), ' ') +
                  "│\n"
                  "│                                             │\n"
                  "│              OK ▄                           │\n"
                  "│              ▀▀▀▀                           │\n"
                  "│                                             │\n"
                  "└─────────────────────────────────────────────┘\n");
    EXPECT_EQ(dialog::Shared.ChosenFile, "");
    EXPECT_EQ(kit::WindowCount, 0);  // the message and all five dialog windows are closed
    EXPECT_EQ(m.Host().tones.size(), 1u);
  }
}

}  // namespace
}  // namespace dialogtest
