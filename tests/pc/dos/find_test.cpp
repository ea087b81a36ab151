// What find first / find next show of host directories: names, aliases, attributes, patterns.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class Find : public DosFixture {
 protected:
  void SetUp() override {
    tmp.File("game/face.gif", "1");
    tmp.File("game/FACE.GIF", "22");
    tmp.File("game/Portrait of a pilot.gif", "333");
    tmp.File("game/PILOT.CHR", std::string(1600, 'x'));
    tmp.File("game/.profile");
    tmp.File("game/README");
    tmp.File("game/LOCKED.GIF");
    ::chmod((game / "LOCKED.GIF").c_str(), 0444);
    tmp.Dir("game/PICS");
    tmp.Dir("game/.git");
    ::mkfifo((game / "PIPE").c_str(), 0644);
    Boot(Defaults());
  }
  std::map<std::string, int> Attributes(const std::string& pattern, int mask) {
    std::map<std::string, int> out;
    for (const auto& [name, attribute] : FindAll(pattern, mask)) out[name] = attribute;
    return out;
  }
};

TEST_F(Find, HostNamesShowAsDosNamesWithTheirAttributes) {
  std::map<std::string, int> expected = {
      {"FACE.GIF", 0}, {"FACE~1.GIF", 0}, {"PORTRA~1.GIF", 0}, {"PILOT.CHR", 0},  {"PROFIL~1", 2},
      {"README", 0},   {"LOCKED.GIF", 0}, {"PICS", 16},        {"GIT~1", 16 | 2},
  };
  // A file the user can read but not write is an ordinary file to the listing (the files list
  // leaves read-only files out); writing to it is what fails.
  EXPECT_EQ(Attributes("*.*", 0x3F), expected);
  // The root lists neither "." nor ".."; a device-like host entry never shows.
  auto names = FindNames("*.*", 0x3F);
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "PIPE"), 0);
}

TEST_F(Find, TheSearchMaskDecidesWhatShows) {
  struct Case {
    const char* pattern;
    int mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.GIF", 0, {"FACE.GIF", "FACE~1.GIF", "LOCKED.GIF", "PORTRA~1.GIF"}},
      {"*.*", 0, {"FACE.GIF", "FACE~1.GIF", "LOCKED.GIF", "PILOT.CHR", "PORTRA~1.GIF", "README"}},
      {"*", 0, {"README"}},
      {"*.*",
       2,
       {"FACE.GIF", "FACE~1.GIF", "LOCKED.GIF", "PILOT.CHR", "PORTRA~1.GIF", "PROFIL~1", "README"}},
      {"P*", 0x10, {"PICS"}},
      {"face.gif", 0, {"FACE.GIF"}},
      {"face~1.gif", 0, {"FACE~1.GIF"}},
      {"F?CE*.G?F", 0, {"FACE.GIF", "FACE~1.GIF"}},
      {"C:\\PICS\\*.*", 0x10, {".", ".."}},
      {"PICS\\..\\PILOT.*", 0, {"PILOT.CHR"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindNames(c.pattern, c.mask), c.names) << c.pattern << " mask " << c.mask;
  }
}

TEST_F(Find, FailuresGiveDosCodes) {
  struct Case {
    std::string pattern;
    int first;  // error of find first
  };
  const Case cases[] = {
      {"*.BMP", kNoMoreFiles},
      {"PICS\\*.GIF", kNoMoreFiles},
      {"NOWHERE\\*.*", kPathNotFound},
      {"FACE.GIF\\*.*", kPathNotFound},
      {"..\\*.*", kPathNotFound},
      {"A+B.*", kFileNotFound},
      {"Q:*.*", kPathNotFound},
      {"E:*.*", kPathNotFound},
      {"", kPathNotFound},
      {"PICS\\", kPathNotFound},
      {std::string(200, '?'), kPathNotFound},
  };
  for (const auto& c : cases) {
    int error = 0;
    auto found = FindAll(c.pattern, 0x16, &error);
    EXPECT_TRUE(found.empty()) << c.pattern;
    EXPECT_EQ(error, c.first) << c.pattern;
    EXPECT_EQ(ExtendedError(), c.first) << c.pattern;
  }
  // Find next after the last entry, and with a record no search ever wrote.
  int error = 0;
  FindAll("README", 0, &error);
  EXPECT_EQ(error, kNoMoreFiles);
  PutBytes(pc::kProgramSegment, 0x100, std::string(43, '\x7F'));
  pc::Regs next;
  next.ax = 0x4F00;
  EXPECT_EQ(Int21(next).Error(), kNoMoreFiles);
}

TEST_F(Find, SearchesInterleaveThroughTheirOwnRecords) {
  // Two searches, each with its own record, stepped alternately (a listing inside a listing).
  auto setDta = [&](uint16_t offset) {
    pc::Regs r;
    r.ax = 0x1A00;
    r.ds = pc::kProgramSegment;
    r.dx = offset;
    Int21(r);
  };
  auto name = [&](uint16_t offset) {
    std::string n = GetBytes(pc::kProgramSegment, offset + 30, 13);
    return n.substr(0, n.find('\0'));
  };
  setDta(0x300);
  ASSERT_EQ(WithName(0x4E00, "*.GIF").Error(), 0);
  setDta(0x400);
  ASSERT_EQ(WithName(0x4E00, "P*.*", 0x10).Error(), 0);
  std::vector<std::string> gifs{name(0x300)}, ps{name(0x400)};
  pc::Regs next;
  next.ax = 0x4F00;
  for (bool more = true; more;) {
    more = false;
    setDta(0x300);
    if (!Int21(next).Carry()) {
      gifs.push_back(name(0x300));
      more = true;
    }
    setDta(0x400);
    if (!Int21(next).Carry()) {
      ps.push_back(name(0x400));
      more = true;
    }
  }
  EXPECT_EQ(gifs,
            (std::vector<std::string>{"FACE.GIF", "FACE~1.GIF", "LOCKED.GIF", "PORTRA~1.GIF"}));
  EXPECT_EQ(ps, (std::vector<std::string>{"PICS", "PILOT.CHR", "PORTRA~1.GIF"}));
}

TEST_F(Find, RecordCarriesSizeAndName) {
  FindAll("PILOT.CHR", 0);
  std::string record = GetBytes(pc::kProgramSegment, 0x100, 43);
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= static_cast<uint32_t>(static_cast<uint8_t>(record[26 + i])) << (8 * i);
  EXPECT_EQ(size, 1600u);
  EXPECT_EQ(record.substr(30, 10), std::string("PILOT.CHR\0", 10));
  const int date = static_cast<uint8_t>(record[24]) | static_cast<uint8_t>(record[25]) << 8;
  EXPECT_GE(date >> 9, 40);  // written this century
}

TEST_F(Find, AliasesReachTheirHostFilesAndStayForTheRun) {
  auto readVia = [&](const std::string& name) {
    Call c = Open(name, 0);
    if (c.Carry()) return std::string("<error>");
    std::string bytes = ReadAll(c.regs.ax, 100);
    Close(c.regs.ax);
    return bytes;
  };
  EXPECT_EQ(readVia("face~1.gif"), "1");
  EXPECT_EQ(readVia("FACE.GIF"), "22");
  EXPECT_EQ(readVia("PORTRA~1.GIF"), "333");
  tmp.File("game/Portrait of another.gif", "4444");
  fs::remove(game / "face.gif");
  EXPECT_EQ(readVia("PORTRA~2.GIF"), "4444");
  EXPECT_EQ(readVia("PORTRA~1.GIF"), "333");
  EXPECT_EQ(readVia("FACE~1.GIF"), "<error>");
}

// The listener hears which folder each search reads (the web page re-lists from it), and
// nothing of a search that found no folder or of the steps through one.
TEST_F(Find, EachSearchTellsItsListenerTheFolderItReads) {
  std::vector<std::string> told;
  dos->OnSearch([&](char drive, int folderFd) {
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    told.push_back(std::string(1, drive) + " " +
                   (n > 0 ? fs::path(path).lexically_relative(game).generic_string() : "?"));
  });
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"*.GIF", {"C ."}},
      {"PICS\\*.GIF", {"C PICS"}},  // no file, still read
      {"NOWHERE\\*.*", {}},
      {"C:\\PICS\\*.*", {"C PICS"}},
  };
  for (const auto& [pattern, expected] : cases) {
    told.clear();
    FindAll(pattern, 0x16);
    EXPECT_EQ(told, expected) << pattern;
  }
}

}  // namespace
}  // namespace dostest
