// The DOS rules hold on every kind of drive: the same program calls on a host folder and on a
// drive in memory give the same answers and leave the same files.
#include "pc/drives/drive.h"
#include "tests/support/dos_harness.h"
#include "tests/support/drive_subjects.h"

namespace dostest {
namespace {

using testsupport::DriveKind;

class EveryDrive : public DosFixture, public ::testing::WithParamInterface<DriveKind> {
 protected:
  EveryDrive() : subject(GetParam().make()) {}
  void Start() { BootOn(subject->Shared()); }
  std::unique_ptr<testsupport::DriveSubject> subject;
};

TEST_P(EveryDrive, FilesAreListedByTheirDosNamesAndRead) {
  subject->Put("ACE.CHR", "pilot");
  subject->Put("Holiday photo.gif", "GIF87a");
  subject->Put("PICS/face.gif", "face");
  subject->Put(".hidden", "h");
  Start();
  EXPECT_EQ(FindNames("*.*"),
            (std::vector<std::string>{"ACE.CHR", "HIDDEN~1", "HOLIDA~1.GIF", "PICS"}));
  EXPECT_EQ(FindNames("*.*", 0), (std::vector<std::string>{"ACE.CHR", "HOLIDA~1.GIF"}));
  EXPECT_EQ(FindNames("PICS\\*.GIF"), (std::vector<std::string>{"FACE.GIF"}));
  Call open = Open("holida~1.gif", 0);
  ASSERT_FALSE(open.Carry()) << open.Error();
  EXPECT_EQ(ReadAll(open.regs.ax, 100), "GIF87a");
  EXPECT_FALSE(Close(open.regs.ax).Carry());
  ASSERT_FALSE(ChDir("PICS").Carry());
  open = Open("FACE.GIF", 0);
  ASSERT_FALSE(open.Carry()) << open.Error();
  EXPECT_EQ(ReadAll(open.regs.ax, 100), "face");
  EXPECT_EQ(Open("..\\NONE.CHR", 0).Error(), kFileNotFound);
  EXPECT_EQ(Open("NONE\\ACE.CHR", 0).Error(), kPathNotFound);
}

TEST_P(EveryDrive, AChangeReachesTheFileWholeWhenItIsClosed) {
  subject->Put("ACE.CHR", "old pilot");
  Start();
  Call open = Open("ACE.CHR", 2);
  ASSERT_FALSE(open.Carry());
  ASSERT_FALSE(Write(open.regs.ax, "new").Carry());
  EXPECT_EQ(subject->Bytes("ACE.CHR"), "old pilot") << "changed before the close";
  ASSERT_FALSE(Close(open.regs.ax).Carry());
  EXPECT_EQ(subject->Bytes("ACE.CHR"), "new pilot");
  // Created anew, then created over: emptied only at the close.
  Call made = Create("TEMP.KVT");
  ASSERT_FALSE(made.Carry());
  ASSERT_FALSE(Write(made.regs.ax, "encoded").Carry());
  ASSERT_FALSE(Close(made.regs.ax).Carry());
  made = Create("TEMP.KVT");
  ASSERT_FALSE(made.Carry());
  EXPECT_EQ(subject->Bytes("TEMP.KVT"), "encoded");
  ASSERT_FALSE(Close(made.regs.ax).Carry());
  EXPECT_EQ(subject->Bytes("TEMP.KVT"), "");
  EXPECT_EQ(FindNames("*.*"), (std::vector<std::string>{"ACE.CHR", "TEMP.KVT"}))
      << "a working copy is left";
  ASSERT_FALSE(WithName(0x4100, "TEMP.KVT").Carry());
  EXPECT_FALSE(subject->Bytes("TEMP.KVT"));
}

TEST_P(EveryDrive, AFullDiskLeavesTheFileAsItWas) {
  subject->Put("ACE.CHR", "old pilot");
  Start();
  Call open = Open("ACE.CHR", 2);
  ASSERT_FALSE(open.Carry());
  pc::drives::InjectDiskFull(12);
  Call wrote = Write(open.regs.ax, std::string(100, 'x'));
  Call closed = Close(open.regs.ax);
  pc::drives::InjectDiskFull(-1);
  EXPECT_FALSE(wrote.Carry());
  EXPECT_LT(wrote.regs.ax, 100) << "the short write tells the disk is full";
  EXPECT_TRUE(closed.Carry());
  EXPECT_EQ(subject->Bytes("ACE.CHR"), "old pilot");
  EXPECT_EQ(FindNames("*.*"), (std::vector<std::string>{"ACE.CHR"}));
}

INSTANTIATE_TEST_SUITE_P(Drives, EveryDrive, ::testing::ValuesIn(testsupport::DriveKinds()),
                         testsupport::DriveKindName);

}  // namespace
}  // namespace dostest
