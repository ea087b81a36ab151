// The program driver around the dialog: the drive census, the single-floppy test, the
// desktop, and what it makes of the path the dialog leaves.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "dialog/dialog.h"
#include "host/core/host.h"
#include "host/core/keys.h"
#include "platform/disk.h"
#include "tests/support/support.h"

namespace dialogtest {
namespace {

using testsupport::EndStatus;

struct Machine {
  explicit Machine(pc::Options options) : m(std::move(options)) {
    EXPECT_EQ(m.pc.Disk().Start(), "");
  }
  testsupport::AttachedMachine m;
};

// What the driver had set up when the file dialog first waited for input.
struct AtDialog {
  bool reached = false;
  int driveCount = 0;
  int singleFloppy = 0;
  std::string currentDrive;
  std::string screen;
  std::vector<int> cells;  // (character, attribute) words of rows 1..25, columns 1..80
};

// Runs the program past the title screen up to the file dialog, and stops it there.
AtDialog RunToDialog(const pc::Options& options) {
  testsupport::TempDir home;
  Machine machine(options);
  auto& m = machine.m;
  AtDialog at;
  m.host.onPoll = [&](pc::Pc& pc, pc::PollKind kind) {
    if (kind != pc::PollKind::Keyboard ||
        testsupport::ScreenText(pc).find("DRIVES") == std::string::npos) {
      return;
    }
    at.reached = true;
    at.driveCount = dialog::Shared.DriveCount;
    at.singleFloppy = dialog::Shared.SingleFloppy;
    at.currentDrive = platform::GetCurrentDrive();
    at.screen = testsupport::ScreenText(pc);
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        at.cells.push_back(pc.Mem().Read16(pc::Memory::Linear(
            pc::kTextSegment, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2))));
      }
    }
    throw host::Stop{7};
  };
  m.host.Type(" ");  // past the title screen
  EXPECT_EQ(EndStatus(app::Main), 7);
  EXPECT_TRUE(at.reached);
  return at;
}

struct Drives {
  testsupport::TempDir c, d, e;
  pc::Options Options(bool floppy, const std::vector<char>& letters, int lastDrive) {
    pc::Options options;
    options.dos = pc::DefaultDosConfig(c.Path().string(), d.Path().string());
    options.dos.mounts.clear();
    const std::map<char, std::string> folders = {
        {'C', c.Path().string()}, {'D', d.Path().string()}, {'E', e.Path().string()}};
    for (char letter : letters) options.dos.mounts[letter] = folders.at(letter);
    options.dos.floppy = floppy;
    options.dos.lastDrive = lastDrive;
    return options;
  }
};

TEST(DriveCensus, TheLastLetterThatCannotBeMadeCurrentDecides) {
  struct Case {
    const char* name;
    bool floppy;
    std::vector<char> mounted;
    int lastDrive;
    int driveCount;
  };
  const std::vector<Case> cases = {
      // D and E fail; E, the last of them, leaves D on offer.
      {"A, B and C usable of five", true, {'C'}, 5, 4},
      {"three letters, all usable", true, {'C'}, 3, 3},
      // D, a letter without a drive below E, answers as a drive without media.
      {"a gap before a usable letter", true, {'C', 'E'}, 5, 5},
      {"all five usable", true, {'C', 'D', 'E'}, 5, 5},
      {"no floppy drive, C alone of five", false, {'C'}, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drives drives;
    const AtDialog at = RunToDialog(drives.Options(c.floppy, c.mounted, c.lastDrive));
    EXPECT_EQ(at.driveCount, c.driveCount);
    // The drive current at the start is current again, and the empty floppy asked nothing.
    EXPECT_EQ(at.currentDrive, "C");
    EXPECT_EQ(at.screen.find("NOT READY"), std::string::npos);
  }
}

TEST(SingleFloppy, OneFloppyDriveByTheEquipmentByte) {
  const std::pair<uint8_t, int> cases[] = {
      {0x01, -1}, {0x21, -1},             // floppies installed, bits 6 and 7 clear: one
      {0x00, 0},  {0x41, 0},  {0x45, 0},  // none; two
  };
  for (const auto& [equipment, single] : cases) {
    SCOPED_TRACE(equipment);
    Drives drives;
    pc::Options options = drives.Options(true, {'C'}, 5);
    options.equipment = equipment;
    EXPECT_EQ(RunToDialog(options).singleFloppy, single);
  }
}

TEST(Desktop, DarkShadeBlocksInDarkGreyOnBrightWhiteOnEveryRow) {
  Drives drives;
  pc::Options options = drives.Options(true, {'C'}, 5);
  options.mouse = false;
  const AtDialog at = RunToDialog(options);
  // Columns the dialog and its shadows leave free; the last row included (no scrolling).
  for (int row = 1; row <= 25; ++row) {
    for (int col : {1, 2, 8, 9, 50, 79, 80}) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << col);
      EXPECT_EQ(at.cells[(row - 1) * 80 + col - 1], 0xF8B2);  // 178 in 8 on bright 15
    }
  }
}

TEST(DriverPath, TheChosenPathGetsGifOnlyWithoutAnyDot) {
  struct Case {
    const char* chosen;
    const char* firstRow;  // after the dialog, the decoder's verdict on what it opened
    bool nothingRead;      // ended silently
  };
  testsupport::TempDir c, home;
  testsupport::WriteFile(c.Path() / "PICS" / "FACE.GIF", "GIF87a");
  testsupport::WriteFile(c.Path() / "PICS.OLD" / "FACE", "GIF87a");
  const std::vector<Case> cases = {
      {"", "", true},
      {"  ", "", true},
      {"C:\\PICS\\GONE", "Not found!", false},
      {"C:\\PICS\\FACE", "Bad file.", false},
      {"C:\\PICS.OLD\\FACE", "Bad file.", false},
      {"C:\\PICS.OLD\\GONE", "Not found!", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chosen);
    pc::Options options;
    options.dos = pc::DefaultDosConfig(c.Path().string(), home.Path().string());
    Machine machine(options);
    auto& m = machine.m;
    // Cancel leaves the path as it was; it is set once the run has started (a run starts with
    // an empty one).
    bool set = false;
    m.host.onPoll = [&](pc::Pc&, pc::PollKind) {
      if (!set) dialog::Shared.ChosenFile = k.chosen;
      set = true;
    };
    m.host.Type(" ");
    for (const char* key : {"Tab", "Tab", "Tab", "Tab", "Enter"}) {
      m.host.Key(*host::KeyFromName(key));
    }
    EXPECT_EQ(EndStatus(app::Main), 1);
    EXPECT_EQ(testsupport::ScreenRow(m.pc, 1), k.firstRow);
    if (k.nothingRead) {
      EXPECT_TRUE(testsupport::ScreenMatches(m.pc, ""));
    }
  }
}

}  // namespace
}  // namespace dialogtest
