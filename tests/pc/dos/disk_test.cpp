// The eight disk and directory routines over the emulated DOS, with their result codes.
#include <sys/stat.h>

#include "platform/disk.h"
#include "platform/interrupt.h"
#include "tests/pc/dos/services_harness.h"

namespace dostest {
namespace {

using platform::NameList;

// Starts each test with the same small tree in the game folder. The names are mixed on purpose:
// pilot.chr is listed as PILOT.CHR and .hidden as HIDDEN~1.
class Disk : public ServicesFixture {
 protected:
  Disk() {
    tmp.File("game/FACE.GIF");
    tmp.File("game/pilot.chr");
    tmp.File("game/PICS/ONLY.GIF");
    ::chmod((game / "PICS" / "ONLY.GIF").c_str(), 0444);
    tmp.Dir("game/PICS/OLD");
    tmp.Dir("game/PICS/.hidden");
  }
};

TEST_F(Disk, SelectDriveAndGetCurrentDrive) {
  EXPECT_EQ(platform::GetCurrentDrive(), "C");
  // Letters of either case up to D give 5, a letter without a drive gives -1, anything else -2.
  // "@" and "[" are the characters just before A and just after Z, so they check both ends of the
  // range.
  const std::pair<const char*, int> cases[] = {
      {"c", 5},  {"A", 5},  {"b", 5},  {"D", 5},  {"E", -1},
      {"z", -1}, {"1", -2}, {"@", -2}, {"[", -2}, {"\xC7", -2},
  };
  for (auto [letter, result] : cases) {
    // Back to C before each case, so that a refused letter can be seen to leave the drive alone.
    platform::SelectDrive("C");
    EXPECT_EQ(platform::SelectDrive(letter), result) << letter;
    char expected = result > 0 ? static_cast<char>(std::toupper(letter[0])) : 'C';
    EXPECT_EQ(platform::GetCurrentDrive(), std::string(1, expected)) << letter;
  }
}

TEST_F(Disk, GetCurrentDirAndChangeDir) {
  EXPECT_EQ(platform::GetCurrentDir(""), "\\");
  // The order matters, as each change starts from where the last one ended: PICS, then old, then
  // .. leaves \PICS. The failures and the change on D: must not move C from there, which the next
  // table relies on.
  const std::pair<const char*, int> changes[] = {
      {"PICS", 0},        {"old", 0},  {"..", 0},    {"NOWHERE", -1},
      {"..\\..\\..", -1}, {"D:\\", 0}, {"Q:\\", -1}, {"FACE.GIF", -1},
  };
  for (auto [path, result] : changes) {
    EXPECT_EQ(platform::ChangeDir(path), result) << path;
  }
  // Errors come back as text in place of a path. Here "@" means the current drive, though
  // SelectDrive refuses it.
  const std::pair<const char*, const char*> dirs[] = {
      {"", "\\PICS"}, {"c", "\\PICS"}, {"@", "\\PICS"}, {"D", "\\"},
      {"E", "-2"},    {"Z", "-2"},     {"1", "-1"},     {"[", "-1"},
  };
  for (auto [drive, text] : dirs) {
    EXPECT_EQ(platform::GetCurrentDir(drive), text) << drive;
  }
}

TEST_F(Disk, ListDirectoryModesAndCodes) {
  struct Case {
    // On success result is the number of names, which start at index 1 behind an empty entry, so
    // names holds result + 1 strings. On a negative result the list keeps what it held.
    const char* where;
    int mode;
    const char* pattern;
    int result;
    NameList names;
  };
  // Mode 3 puts the attribute byte before each name: 0x10 for a directory, 0x12 for a hidden one,
  // 0 for a file. The zero byte needs the count constructor, since a "\0" literal would make an
  // empty string.
  const std::string dir(1, '\x10'), file(1, '\0');
  const Case cases[] = {
      {"\\", 1, "*.*", 1, {"", "PICS"}},
      {"\\PICS", 1, "*.*", 3, {"", ".", "..", "OLD"}},
      {"\\", 2, "*.GIF", 1, {"", "FACE.GIF"}},
      {"\\", 2, "*.*", 2, {"", "FACE.GIF", "PILOT.CHR"}},
      // ONLY.GIF may not be written: it is listed all the same.
      {"\\PICS", 2, "*.GIF", 1, {"", "ONLY.GIF"}},
      {"\\PICS",
       3,
       "*.*",
       5,
       {"", dir + ".", dir + "..", std::string(1, '\x12') + "HIDDEN~1", dir + "OLD",
        file + "ONLY.GIF"}},
      {"\\", 4, "*.*", -1, {"", "untouched"}},
      {"\\", 0, "*.*", -1, {"", "untouched"}},
      {"\\", 1, "NOWHERE\\*.*", -5, {"", "untouched"}},
      {"\\", 2, "*.BMP", -2, {"", "untouched"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(platform::ChangeDir(c.where), 0);
    NameList names{"", "untouched"};
    EXPECT_EQ(platform::ListDirectory(c.mode, c.pattern, names), c.result)
        << c.where << " " << c.mode << " " << c.pattern;
    EXPECT_EQ(names, c.names) << c.where << " " << c.mode << " " << c.pattern;
  }
  // Any other DOS failure is -6 with the DOS code left for the caller.
  NameList names;
  EXPECT_EQ(platform::ListDirectory(2, "A+B.*", names), -6);
  EXPECT_EQ(platform::OutRegs.ax, 2);
}

TEST_F(Disk, FindFirstAndNextHandTheRecordBack) {
  platform::FindData data;
  // Attribute 0x10 adds directories to the search.
  EXPECT_EQ(platform::FindFirstFile(0x10, "PICS\\*.*", data), 0);
  EXPECT_EQ(data.Name(), ".");
  EXPECT_EQ(data.Attribute(), 16);
  // Another DOS call in between moves nothing: the record keeps the search.
  platform::GetCurrentDir("");
  EXPECT_EQ(platform::FindNextFile(data), 0);
  EXPECT_EQ(data.Name(), "..");
  EXPECT_EQ(platform::FindNextFile(data), 0);
  EXPECT_EQ(data.Name(), "OLD");
  // Directories asked for, files come too; the hidden directory does not.
  EXPECT_EQ(platform::FindNextFile(data), 0);
  EXPECT_EQ(data.Name(), "ONLY.GIF");
  // 18 means no more files; a first search that matches nothing gives it too, while a missing
  // directory gives 3.
  EXPECT_EQ(platform::FindNextFile(data), 18);
  EXPECT_EQ(platform::FindFirstFile(0, "*.JPG", data), 18);
  EXPECT_EQ(platform::FindFirstFile(0, "X\\*.*", data), 3);
  platform::GetExtendedError();
  EXPECT_EQ(platform::OutRegs.ax, 3);
}

TEST_F(Disk, NotReadyRaises71AtTheCallingStep) {
  // Retry after the diskette went in: the call runs again and succeeds.
  OnError([this] {
    // The diskette must be in before Retry runs the step again, or the step would raise 71 once
    // more. The single 71 recorded below shows that one retry was enough.
    machine->Disk().InsertDiskette(floppy.string());
    platform::Retry();
  });
  std::string probe = "NOT READY";
  platform::Step([&] { probe = platform::GetCurrentDir("A"); });
  EXPECT_EQ(probe, "\\");
  EXPECT_EQ(CurrentTrap().numbers, std::vector<int>{71});

  // ResumeNext: the step is abandoned and the result keeps its earlier value.
  machine->Disk().EjectDiskette();
  CurrentTrap().numbers.clear();
  OnError([] { platform::ResumeNext(); });
  probe = "NOT READY";
  int changed = 1234;
  NameList names{"", "kept"};
  int listed = 99;
  // Each assignment happens only if its call returns, so an abandoned step leaves the variable at
  // the value set above.
  platform::Step([&] { probe = platform::GetCurrentDir("B"); });
  platform::Step([&] { changed = platform::ChangeDir("A:\\"); });
  platform::Step([&] { listed = platform::ListDirectory(2, "A:*.GIF", names); });
  EXPECT_EQ(probe, "NOT READY");
  EXPECT_EQ(changed, 1234);
  EXPECT_EQ(listed, 99);
  EXPECT_EQ(names, (NameList{"", "kept"}));
  EXPECT_EQ(CurrentTrap().numbers, (std::vector<int>{71, 71, 71}));
  // Selecting the empty drive raises nothing.
  EXPECT_EQ(platform::SelectDrive("A"), 5);
  EXPECT_EQ(CurrentTrap().numbers.size(), 3u);
}

}  // namespace
}  // namespace dostest
