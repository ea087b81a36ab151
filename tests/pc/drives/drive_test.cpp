// The drive interface, the same cases on a host folder drive and on a memory drive: what the DOS
// rules above it rely on (listings, identities, change stamps, replacing a file by a rename while
// it is open, full disks) must hold for both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "tests/support/drive_subjects.h"

namespace {

namespace fs = std::filesystem;
using pc::drives::Access;
using pc::drives::Drive;
using pc::drives::File;
using pc::drives::Folder;
using pc::drives::Origin;
using pc::drives::Status;
using testsupport::DriveKind;
using testsupport::DriveSubject;

std::string ReadAll(File& file) {
  std::string out(4096, '\0');
  long n = file.Read(out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

void WriteText(File& file, const std::string& text) {
  ASSERT_EQ(file.Write(text.data(), text.size()), text.size());
}

class DriveCases : public ::testing::TestWithParam<DriveKind> {
 protected:
  void SetUp() override { subject = GetParam().make(); }
  std::unique_ptr<Folder> Root() {
    auto folder = subject->Get().OpenFolder("");
    EXPECT_TRUE(folder);
    return folder;
  }
  std::unique_ptr<DriveSubject> subject;
};

TEST_P(DriveCases, FoldersListTheirFilesAndFoldersByHostName) {
  subject->Put("Pilot One.CHR", "abc");
  subject->Put("sub/inner/DEEP.TXT", "12345");
  auto root = Root();
  std::map<std::string, std::pair<bool, uint64_t>> seen;
  for (const auto& e : root->Entries()) seen[e.hostName] = {e.directory, e.size};
  EXPECT_EQ(seen, (std::map<std::string, std::pair<bool, uint64_t>>{{"Pilot One.CHR", {false, 3}},
                                                                    {"sub", {true, 0}}}));
  auto names = root->Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Pilot One.CHR", "sub"}));

  auto inner = subject->Get().OpenFolder("sub/inner");
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->Entries().size(), 1u);
  EXPECT_EQ(inner->Entries()[0].hostName, "DEEP.TXT");
  // Paths that name no folder.
  for (const char* path : {"missing", "sub/missing", "Pilot One.CHR", "sub/inner/DEEP.TXT"}) {
    EXPECT_FALSE(subject->Get().OpenFolder(path)) << path;
  }
}

// More names than one read of a folder returns: every one is listed, once, with its own size.
TEST_P(DriveCases, ALargeFolderListsEveryNameOnce) {
  constexpr int kFiles = 1500;
  std::map<std::string, uint64_t> want;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "a picture of some length, number " + std::to_string(i) + ".GIF";
    want[name] = static_cast<uint64_t>(i % 7);
    subject->Put(name, std::string(static_cast<size_t>(i % 7), 'x'));
  }
  auto root = Root();
  std::map<std::string, uint64_t> seen;
  size_t listed = 0;
  for (const auto& e : root->Entries()) {
    seen[e.hostName] = e.size;
    ++listed;
  }
  EXPECT_EQ(listed, want.size());
  EXPECT_EQ(seen, want);
  auto names = root->Names();
  EXPECT_EQ(names.size(), want.size());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), want.size());
}

TEST_P(DriveCases, LookingAtNamesTellsFilesFromFoldersAndRefusesPaths) {
  subject->Put("A.TXT", "abc");
  subject->MakeFolder("SUB");
  auto root = Root();
  Status st;
  ASSERT_TRUE(root->Look("A.TXT", false, st));
  EXPECT_EQ(st.type, Status::Type::File);
  EXPECT_EQ(st.size, 3u);
  ASSERT_TRUE(root->Look("SUB", true, st));
  EXPECT_EQ(st.type, Status::Type::Folder);
  errno = 0;
  EXPECT_FALSE(root->Look("B.TXT", false, st));
  EXPECT_EQ(errno, ENOENT);
  // A name is one component: nothing walks out of the folder or into another through it.
  subject->Put("SUB/IN.TXT", "x");
  auto sub = subject->Get().OpenFolder("SUB");
  for (const char* name : {"", ".", "..", "../A.TXT", "SUB/IN.TXT"}) {
    EXPECT_FALSE(sub->Look(name, false, st)) << name;
    EXPECT_FALSE(root->Open(name, Access::Read)) << name;
    EXPECT_FALSE(root->Create(name, 0644)) << name;
    EXPECT_FALSE(root->Remove(name)) << name;
  }
  EXPECT_TRUE(subject->Bytes("A.TXT"));
  EXPECT_TRUE(subject->Bytes("SUB/IN.TXT"));
}

TEST_P(DriveCases, FilesReadWriteSeekAndTruncate) {
  auto root = Root();
  auto file = root->Create("NEW.TXT", 0644);
  ASSERT_TRUE(file);
  WriteText(*file, "hello world");
  EXPECT_EQ(file->Seek(0, Origin::Current), 11);
  EXPECT_EQ(file->Seek(6, Origin::Start), 6);
  EXPECT_EQ(ReadAll(*file), "world");
  std::string piece(5, '\0');
  EXPECT_EQ(file->ReadAt(piece.data(), piece.size(), 0), 5);
  EXPECT_EQ(piece, "hello");
  EXPECT_EQ(file->Seek(0, Origin::Current), 11) << "ReadAt moved the position";
  EXPECT_EQ(file->Seek(-5, Origin::End), 6);
  WriteText(*file, "there!");
  ASSERT_TRUE(file->Truncate(5));
  EXPECT_EQ(file->Seek(0, Origin::End), 5);
  ASSERT_TRUE(file->Sync());
  EXPECT_EQ(subject->Bytes("NEW.TXT"), "hello");
  Status st;
  ASSERT_TRUE(file->Stat(st));
  EXPECT_EQ(st.size, 5u);

  // A file opened for one way refuses the other.
  auto reading = root->Open("NEW.TXT", Access::Read);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->Write("x", 1), 0u);
  auto writing = root->Open("NEW.TXT", Access::Write);
  ASSERT_TRUE(writing);
  char c = 0;
  EXPECT_LT(writing->Read(&c, 1), 0);
  EXPECT_EQ(subject->Bytes("NEW.TXT"), "hello");
}

// A file's position is its own: seeks that would leave the file's start fail and keep it, a
// write beyond the end leaves zeros between, and two handles of one file move apart.
TEST_P(DriveCases, PositionsStayWithTheirHandle) {
  subject->Put("POS.DAT", "0123456789");
  auto root = Root();
  auto file = root->Open("POS.DAT", Access::ReadWrite);
  auto other = root->Open("POS.DAT", Access::Read);
  ASSERT_TRUE(file && other);
  struct Case {
    int64_t offset;
    Origin from;
    int64_t want;  // -1: refused
  };
  const Case cases[] = {{4, Origin::Start, 4},    {-5, Origin::Current, -1},
                        {-4, Origin::Current, 0}, {-11, Origin::End, -1},
                        {-10, Origin::End, 0},    {-1, Origin::Start, -1},
                        {3, Origin::Current, 3},  {2, Origin::End, 12}};
  int64_t at = 0;
  for (const Case& c : cases) {
    const int64_t got = file->Seek(c.offset, c.from);
    if (c.want >= 0) at = c.want;
    EXPECT_EQ(got, c.want) << c.offset << " from " << static_cast<int>(c.from);
    EXPECT_EQ(file->Seek(0, Origin::Current), at) << "after " << c.offset;
  }
  WriteText(*file, "AB");
  EXPECT_EQ(subject->Bytes("POS.DAT"), std::string("0123456789\0\0AB", 14));
  EXPECT_EQ(other->Seek(0, Origin::Current), 0) << "another handle's position moved";
  char two[2] = {};
  ASSERT_EQ(other->Read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "01");
  ASSERT_EQ(file->Seek(1, Origin::Start), 1);
  ASSERT_EQ(file->Read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "12");
  EXPECT_EQ(file->Seek(0, Origin::Current), 3);
}

// What tells a listing whether its folder changed: the same names and nodes on every reading
// until a name is added, removed or replaced, whoever reads the folder in between.
TEST_P(DriveCases, NameNodesChangeWithTheNamesOnly) {
  subject->Put("A.TXT", "a");
  subject->MakeFolder("SUB");
  auto sorted = [](std::vector<std::pair<std::string, uint64_t>> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  auto root = Root();
  auto second = Root();
  const auto first = sorted(root->NameNodes());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].first, "A.TXT");
  EXPECT_EQ(first[1].first, "SUB");
  // Readings of two folder objects of the root, one after the other, each see every name.
  EXPECT_EQ(sorted(second->NameNodes()), first);
  EXPECT_EQ(root->Names().size(), 2u);
  EXPECT_EQ(sorted(root->NameNodes()), first);
  // Writing a file's bytes is no change of names.
  auto file = root->Open("A.TXT", Access::Write);
  ASSERT_TRUE(file);
  WriteText(*file, "more");
  EXPECT_EQ(sorted(root->NameNodes()), first);
  // A file put in place of another under the same name is.
  auto work = root->Create(".work", 0644);
  ASSERT_TRUE(work);
  ASSERT_TRUE(root->Rename(".work", "A.TXT"));
  const auto replaced = sorted(root->NameNodes());
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0].first, "A.TXT");
  EXPECT_NE(replaced[0].second, first[0].second);
  EXPECT_EQ(replaced[1], first[1]);
}

TEST_P(DriveCases, CreatingNeverTakesAnExistingName) {
  subject->Put("OLD.TXT", "keep");
  subject->MakeFolder("DIR");
  auto root = Root();
  for (const char* name : {"OLD.TXT", "DIR"}) {
    errno = 0;
    EXPECT_FALSE(root->Create(name, 0644)) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(subject->Bytes("OLD.TXT"), "keep");
  EXPECT_FALSE(root->Open("DIR", Access::Read)) << "a folder opened as a file";
  EXPECT_FALSE(root->Open("NONE.TXT", Access::Read));
}

TEST_P(DriveCases, ARenameReplacesAFileWhileItsOpenHandleKeepsTheOldBytes) {
  subject->Put("PILOT.CHR", "old bytes");
  auto root = Root();
  auto old = root->Open("PILOT.CHR", Access::Read);
  ASSERT_TRUE(old);
  Status before;
  ASSERT_TRUE(old->Stat(before));
  auto work = root->Create(".work", 0600);
  ASSERT_TRUE(work);
  WriteText(*work, "new bytes!");
  work->SetMode(0640);
  ASSERT_TRUE(root->Rename(".work", "PILOT.CHR"));
  ASSERT_TRUE(root->Sync());

  EXPECT_EQ(subject->Bytes("PILOT.CHR"), "new bytes!");
  EXPECT_FALSE(subject->Bytes(".work"));
  EXPECT_EQ(ReadAll(*old), "old bytes");
  auto now = root->Open("PILOT.CHR", Access::Read);
  ASSERT_TRUE(now);
  Status after, again;
  ASSERT_TRUE(now->Stat(after));
  EXPECT_FALSE(after.SameFile(before));
  EXPECT_EQ(after.mode, 0640u);
  ASSERT_TRUE(root->Look("PILOT.CHR", false, again));
  EXPECT_TRUE(again.SameFile(after));
  // A rename of something that is not there changes nothing.
  EXPECT_FALSE(root->Rename(".gone", "PILOT.CHR"));
  EXPECT_EQ(subject->Bytes("PILOT.CHR"), "new bytes!");
}

TEST_P(DriveCases, RemovingANameLeavesOpenHandlesReading) {
  subject->Put("GONE.TXT", "still here");
  subject->MakeFolder("DIR");
  auto root = Root();
  auto file = root->Open("GONE.TXT", Access::Read);
  ASSERT_TRUE(file);
  ASSERT_TRUE(root->Remove("GONE.TXT"));
  EXPECT_FALSE(subject->Bytes("GONE.TXT"));
  EXPECT_EQ(ReadAll(*file), "still here");
  EXPECT_FALSE(root->Remove("GONE.TXT"));
  EXPECT_FALSE(root->Remove("DIR")) << "a folder is no file to remove";
}

// The listing cache trusts a folder's identity and its stamps: a folder opened twice is the same
// folder, and each change of its names moves a stamp.
TEST_P(DriveCases, EachChangeOfAFoldersNamesMovesItsStamps) {
  subject->Put("A.TXT", "a");
  subject->MakeFolder("SUB");
  auto root = Root();
  Status first, second, sub;
  ASSERT_TRUE(root->Stat(first));
  ASSERT_TRUE(Root()->Stat(second));
  EXPECT_EQ(first.type, Status::Type::Folder);
  EXPECT_TRUE(first.SameFile(second));
  ASSERT_TRUE(subject->Get().OpenFolder("SUB")->Stat(sub));
  EXPECT_FALSE(first.SameFile(sub));

  auto moved = [&](const char* what) {
    Status st;
    ASSERT_TRUE(root->Stat(st)) << what;
    bool changed = st.modified.tv_sec != first.modified.tv_sec ||
                   st.modified.tv_nsec != first.modified.tv_nsec ||
                   st.changed.tv_sec != first.changed.tv_sec ||
                   st.changed.tv_nsec != first.changed.tv_nsec;
    EXPECT_TRUE(changed) << what << " left the folder's stamps as they were";
    first = st;
  };
  ASSERT_TRUE(root->Create("B.TXT", 0644));
  moved("a create");
  ASSERT_TRUE(root->Rename("B.TXT", "C.TXT"));
  moved("a rename");
  ASSERT_TRUE(root->Remove("C.TXT"));
  moved("a remove");
}

TEST_P(DriveCases, AFullDiskStopsWritesShortAndFailsSyncs) {
  auto root = Root();
  auto file = root->Create("BIG.DAT", 0644);
  ASSERT_TRUE(file);
  pc::drives::InjectDiskFull(4);
  errno = 0;
  EXPECT_EQ(file->Write("123456", 6), 4u);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(file->Sync());
  EXPECT_FALSE(root->Sync());
  pc::drives::InjectDiskFull(-1);
  EXPECT_TRUE(file->Sync());
  EXPECT_EQ(subject->Bytes("BIG.DAT"), "1234");
}

// A host folder drive knows its root by the resolved path of the folder it opened, whatever
// name led there: a link, a relative name, doubled or trailing slashes.
TEST(HostFolderDrive, TheRootIsKnownByItsResolvedPath) {
  testsupport::TempDir tmp{"korvan-root"};
  const fs::path real = fs::canonical(tmp.Path()) / "real";
  fs::create_directories(real / "sub");
  testsupport::WriteFile(real / "sub" / "FILE.TXT", "x");
  fs::create_directory_symlink(real, tmp.Path() / "link");
  struct Back {
    fs::path to = fs::current_path();
    ~Back() { fs::current_path(to); }
  } back;
  fs::current_path(tmp.Path());
  for (const std::string& name :
       {(tmp.Path() / "link").string(), std::string("link"), std::string("./real//"),
        (tmp.Path() / "link" / "sub" / "..").string()}) {
    auto drive = pc::drives::HostFolderDrive::Open(name);
    ASSERT_TRUE(drive) << name;
    EXPECT_EQ(drive->HostPath(), real.string()) << name;
  }
  EXPECT_EQ(pc::drives::RealPath("link/sub/FILE.TXT"), (real / "sub" / "FILE.TXT").string());
  EXPECT_FALSE(pc::drives::RealPath("link/missing"));
  EXPECT_FALSE(pc::drives::HostFolderDrive::Open("link/sub/FILE.TXT")) << "a file as a root";
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveCases, ::testing::ValuesIn(testsupport::DriveKinds()),
                         testsupport::DriveKindName);

}  // namespace
