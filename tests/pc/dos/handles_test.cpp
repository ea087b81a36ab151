// File handles of the emulated DOS: create, open, read, write, seek, close, delete.
#include <sys/stat.h>

#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class Handles : public DosFixture {
 protected:
  void SetUp() override {
    tmp.File("game/pilot.chr", "pilot data");
    tmp.File("game/LOCKED.CHR", "locked");
    ::chmod((game / "LOCKED.CHR").c_str(), 0444);
    tmp.Dir("game/PICS");
    Boot(Defaults());
  }
};

TEST_F(Handles, CreatedFilesTakeTheirDosNameUnlessAHostFileAnswers) {
  Call made = Create("temp.kvt");
  ASSERT_FALSE(made.Carry());
  Write(made.regs.ax, "abc");
  Close(made.regs.ax);
  EXPECT_EQ(tmp.Read("game/TEMP.KVT"), "abc");
  // A long name is cut as DOS cuts it; an existing host file in another case is reused.
  Close(Create("pics\\longfilename.backup").regs.ax);
  EXPECT_TRUE(fs::exists(game / "PICS" / "LONGFILE.BAC"));
  Call again = Create("PILOT.CHR");
  ASSERT_FALSE(again.Carry());
  Write(again.regs.ax, "new");
  Close(again.regs.ax);
  EXPECT_EQ(tmp.Read("game/pilot.chr"), "new");
  EXPECT_FALSE(fs::exists(game / "PILOT.CHR"));
}

TEST_F(Handles, ReadWriteSeekAndTheEndOfTheFile) {
  Call c = Open("PILOT.CHR", 2);
  ASSERT_FALSE(c.Carry());
  uint16_t h = c.regs.ax;
  EXPECT_EQ(ReadAll(h, 5), "pilot");
  EXPECT_EQ(ReadAll(h, 100), " data");
  EXPECT_EQ(ReadAll(h, 100), "");  // at the end: nothing, and no error
  Call end = SeekTo(h, 2, 0);
  EXPECT_EQ(end.regs.ax, 10);
  EXPECT_EQ(end.regs.dx, 0);
  // Writing past the end extends the file.
  SeekTo(h, 0, 12);
  EXPECT_EQ(Write(h, "XY").regs.ax, 2);
  EXPECT_EQ(SeekTo(h, 2, 0).regs.ax, 14);
  SeekTo(h, 1, -4);
  EXPECT_EQ(ReadAll(h, 4).substr(2), "XY");
  EXPECT_EQ(SeekTo(h, 1, -100).Error(), 25);  // before the start
  // A write of no bytes cuts the file at the position.
  SeekTo(h, 0, 5);
  Write(h, "");
  EXPECT_EQ(Close(h).Error(), 0);
  EXPECT_EQ(tmp.Read("game/pilot.chr"), "pilot");
  EXPECT_EQ(Close(h).Error(), kInvalidHandle);
  EXPECT_EQ(ReadAll(h, 1), "<error 6>");
}

TEST_F(Handles, RefusalsAsDosGivesThem) {
  struct Case {
    const char* what;
    uint16_t ax;
    std::string name;
    int error;
  };
  const Case cases[] = {
      {"open missing", 0x3D00, "NONE.CHR", kFileNotFound},
      {"open in missing dir", 0x3D00, "NOWHERE\\PILOT.CHR", kPathNotFound},
      {"open a directory", 0x3D00, "PICS", kAccessDenied},
      {"write a read-only file", 0x3D01, "LOCKED.CHR", kAccessDenied},
      {"bad access code", 0x3D07, "PILOT.CHR", kInvalidAccess},
      {"open a bad name", 0x3D00, "A+B.CHR", kFileNotFound},
      {"open an empty name", 0x3D00, "", kFileNotFound},
      {"open a bare extension", 0x3D00, ".CHR", kFileNotFound},
      {"open a wildcard", 0x3D00, "*.CHR", kFileNotFound},
      {"open a long path", 0x3D00, std::string(400, 'A'), kPathNotFound},
      {"create over a directory", 0x3C00, "PICS", kAccessDenied},
      {"create over a read-only file", 0x3C00, "LOCKED.CHR", kAccessDenied},
      {"create in missing dir", 0x3C00, "NOWHERE\\X.CHR", kPathNotFound},
      {"create a bad name", 0x3C00, "A;B.CHR", kPathNotFound},
      {"create a directory path", 0x3C00, "PICS\\", kPathNotFound},
      {"delete missing", 0x4100, "NONE.CHR", kFileNotFound},
      {"delete read-only", 0x4100, "LOCKED.CHR", kAccessDenied},
      {"delete a directory", 0x4100, "PICS", kAccessDenied},
      {"delete a wildcard", 0x4100, "*.*", kFileNotFound},
  };
  auto before = Tree(tmp.Path());
  for (const auto& c : cases) {
    Call r = WithName(c.ax, c.name);
    EXPECT_EQ(r.Error(), c.error) << c.what;
    EXPECT_EQ(ExtendedError(), c.error) << c.what;
  }
  EXPECT_EQ(Tree(tmp.Path()), before);
  EXPECT_EQ(tmp.Read("game/LOCKED.CHR"), "locked");
}

TEST_F(Handles, ReadOnlyHandlesDoNotWriteAndHandlesRunOut) {
  Call c = Open("PILOT.CHR", 0);
  EXPECT_EQ(Write(c.regs.ax, "x").Error(), kAccessDenied);
  std::vector<uint16_t> open{c.regs.ax};
  for (;;) {
    Call next = Open("PILOT.CHR", 0);
    if (next.Carry()) {
      EXPECT_EQ(next.regs.ax, kTooManyFiles);
      break;
    }
    open.push_back(next.regs.ax);
    ASSERT_LT(open.size(), 30u);
  }
  EXPECT_EQ(open.size(), 15u);  // 20 handles less the 5 standard ones
  for (uint16_t h : open) EXPECT_EQ(Close(h).Error(), 0);
  EXPECT_FALSE(Open("PILOT.CHR", 0).Carry());
}

TEST_F(Handles, DeleteRemovesTheFileOrTheLinkButNeverTheTarget) {
  fs::create_symlink(game / "pilot.chr", game / "LINK.CHR");
  EXPECT_EQ(WithName(0x4100, "LINK.CHR").Error(), 0);
  EXPECT_FALSE(fs::is_symlink(game / "LINK.CHR"));
  EXPECT_EQ(tmp.Read("game/pilot.chr"), "pilot data");
  EXPECT_EQ(WithName(0x4100, "c:\\Pilot.Chr").Error(), 0);
  EXPECT_FALSE(fs::exists(game / "pilot.chr"));
}

}  // namespace
}  // namespace dostest
