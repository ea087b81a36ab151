// The change to a typed path: its results, its messages, the drive it makes current, and the
// single-floppy byte written before the change and put back when the change is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/disk.h"
#include "tests/dialog/dialog_support.h"

namespace dialogtest {
namespace {

struct PathCase {
  const char* path;
  int driveCount;
  int result;
  const char* message;  // empty: no message window
  const char* drive;    // current afterwards
  const char* dir;      // current directory of that drive afterwards
};

TEST(ChangePath, ResultsMessagesAndTheDriveMadeCurrent) {
  const std::vector<PathCase> cases = {
      // The letter is shown as it was typed.
      {"Q:\\", 3, -1, "Invalid drive letter specified: Q", "C", "\\GAMES"},
      {"q:\\", 3, -1, "Invalid drive letter specified: q", "C", "\\GAMES"},
      {"1:\\", 4, -1, "Invalid drive letter specified: 1", "C", "\\GAMES"},
      {"@:\\", 4, -1, "Invalid drive letter specified: @", "C", "\\GAMES"},
      // The last offered letter is A + DriveCount - 1.
      {"D:\\", 3, -1, "Invalid drive letter specified: D", "C", "\\GAMES"},
      {"NOWHERE", 4, -4, "Invalid dir name specified", "C", "\\GAMES"},
      {"C:\\GAMES\\NOWHERE", 4, -4, "Invalid dir name specified", "C", "\\GAMES"},
      // E: is offered but DOS knows no such drive.
      {"E:\\", 5, -4, "Invalid dir name specified", "C", "\\GAMES"},
      {"PICS", 4, 0, "", "C", "\\GAMES\\PICS"},
      {"..", 4, 0, "", "C", "\\"},
      {"d:\\sub", 4, 0, "", "D", "\\SUB"},
      {"D:\\", 4, 0, "", "D", "\\"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    DialogMachine m({.startDir = "GAMES/PICS"});
    m.DDir("sub");
    platform::ChangeDir("\\GAMES");
    dialog::Shared.DriveCount = c.driveCount;
    const bool message = c.message[0] != '\0';
    if (message) m.Keys({"Esc"});  // the message window waits for one event
    EXPECT_EQ(dialog::ChangePath(c.path), c.result);
    EXPECT_EQ(m.Saw(c.message), message);
    if (message) {
      const std::string text(c.message);
      EXPECT_EQ(Region(m.FirstShowing(text), 9, 1, 16, 37),
                "┌───────────────────────────────────┐\n"
                "│                                   │\n"
                "│ " +
                    text + std::string(34 - text.size(), ' ') +
                    "│\n"
                    "│                                   │\n"
                    "│       OK ▄                        │\n"
                    "│       ▀▀▀▀                        │\n"
                    "│                                   │\n"
                    "└───────────────────────────────────┘\n");
    }
    EXPECT_EQ(m.Host().tones.size(), message ? 1u : 0u);
    EXPECT_EQ(m.CurrentDrive(), c.drive);
    EXPECT_EQ(m.CurrentDir(), c.dir);
    EXPECT_EQ(kit::WindowCount, 0);
    EXPECT_EQ(dialog::Shared.IgnoreAllowed, 0);
  }
}

struct FloppyCase {
  const char* name;
  const char* path;
  bool startOnFloppy;
  int singleFloppy;
  int byteBefore;
  bool insertDiskette;  // a diskette goes in while the not-ready window is up
  std::vector<std::string> keys;
  int result;
  int byteDuring;  // at 0000:0504 while the not-ready window is up
  int byteAfter;
  const char* drive;
};

TEST(ChangePath, NotReadyFloppyWithTheSingleFloppyByte) {
  const std::vector<std::string> ignore = {"Tab", "Tab", "Enter"};
  const std::vector<std::string> retry = {"Tab", "Enter"};
  const std::vector<FloppyCase> cases = {
      {"B: on one floppy: 1 before the change, put back on IGNORE", "B:\\", false, -1, 0, false,
       ignore, -3, 1, 0, "C"},
      {"A: on one floppy answering as B", "A:\\", false, -1, 1, false, ignore, -3, 0, 1, "C"},
      {"two floppies: the byte is left alone", "B:\\", false, 0, 0, false, ignore, -3, 0, 0, "C"},
      {"the not-ready drive is the current one", "A:\\", true, -1, 0, false, ignore, -2, 0, 0, "A"},
      {"RETRY after a diskette went in", "B:\\", false, -1, 0, true, retry, 0, 1, 1, "B"},
  };
  for (const FloppyCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogMachine m({.singleFloppy = c.singleFloppy, .startOnFloppy = c.startOnFloppy});
    m.Pc().Mem().Write8(0x504, static_cast<uint8_t>(c.byteBefore));
    int during = -1;
    std::string window;
    auto record = m.Host().onPoll;
    m.Host().onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
      record(pc, kind);
      if (during < 0 && m.Shows("NOT READY!")) {
        during = m.FloppyByte();
        if (c.insertDiskette) pc.Disk().InsertDiskette(m.DDir("diskette").string());
      }
    };
    m.Keys(c.keys);
    EXPECT_EQ(dialog::ChangePath(c.path), c.result);
    EXPECT_TRUE(m.Saw(std::string("DRIVE ") + c.path[0] + ": NOT READY!"));
    EXPECT_EQ(during, c.byteDuring);
    EXPECT_EQ(m.FloppyByte(), c.byteAfter);
    EXPECT_EQ(m.CurrentDrive(), c.drive);
    EXPECT_EQ(dialog::Shared.IgnoreAllowed, 0);
  }
}

TEST(ChangePath, ARefusedDirectoryKeepsTheSingleFloppyByteWritten) {
  DialogMachine m({.diskette = true, .singleFloppy = -1});
  m.Keys({"Esc"});
  EXPECT_EQ(dialog::ChangePath("B:\\NOWHERE"), -4);
  EXPECT_TRUE(m.Saw("Invalid dir name specified"));
  EXPECT_EQ(m.FloppyByte(), 1);
  EXPECT_EQ(m.CurrentDrive(), "C");
}

}  // namespace
}  // namespace dialogtest
