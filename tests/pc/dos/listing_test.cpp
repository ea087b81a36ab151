// The folder listings DOS shares between its calls: names kept for the run, one reading per
// change, our working files hidden, extra files from a provider, and letters without drives.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "pc/dos/listing.h"
#include "pc/drives/memory.h"
#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class Listing : public DosFixture {};

// Counts the readings of folders and adds one extra file beside every "*.png".
class CountingProvider : public pc::ListingProvider {
 public:
  std::vector<pc::ExtraFile> Extras(int, const std::vector<pc::HostEntry>& real) override {
    ++readings;
    std::vector<pc::ExtraFile> out;
    for (const auto& e : real) {
      if (e.hostName.size() > 4 && e.hostName.substr(e.hostName.size() - 4) == ".png") {
        pc::ExtraFile x;
        x.hostName = e.hostName.substr(0, e.hostName.size() - 4) + ".gif";
        x.source = e.hostName;
        x.size = 3;
        out.push_back(x);
      }
    }
    return out;
  }
  std::optional<std::vector<uint8_t>> Produce(int folderFd, const pc::ExtraFile& file) override {
    // The real file is read through the folder's handle.
    int fd = ::openat(folderFd, file.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes(64);
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::string made = "GIF" + std::string(bytes.begin(), bytes.end());
    return std::vector<uint8_t>(made.begin(), made.end());
  }
  int readings = 0;
};

TEST_F(Listing, AliasesAreKeptForTheRunAndANewFileGetsANewNumber) {
  tmp.File("game/Portrait one.gif");
  tmp.File("game/Portrait two.gif");
  Boot(Defaults());
  EXPECT_EQ(FindNames("*.GIF"), (std::vector<std::string>{"PORTRA~1.GIF", "PORTRA~2.GIF"}));
  fs::remove(game / "Portrait one.gif");
  tmp.File("game/Portrait new.gif");
  tmp.File("game/Portrait zero.gif");
  // The new names take numbers never given in this run; the one left keeps its alias.
  EXPECT_EQ(FindNames("*.GIF"),
            (std::vector<std::string>{"PORTRA~2.GIF", "PORTRA~3.GIF", "PORTRA~4.GIF"}));
  Call open = Open("PORTRA~2.GIF", 0);
  ASSERT_FALSE(open.Carry());
  Close(open.regs.ax);
  // A name that comes back gets its old alias again.
  tmp.File("game/Portrait one.gif", "back");
  Call again = Open("PORTRA~1.GIF", 0);
  ASSERT_FALSE(again.Carry());
  EXPECT_EQ(ReadAll(again.regs.ax, 10), "back");
  Close(again.regs.ax);
}

TEST_F(Listing, ManyLongNamesOfOneStemGetDistinctAliases) {
  for (int i = 0; i < 1200; ++i) {
    tmp.File("game/A long picture name " + std::to_string(i) + ".gif");
  }
  Boot(Defaults());
  auto names = FindNames("*.GIF");
  ASSERT_EQ(names.size(), 1200u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // Past nine the number takes a letter of the base, as each fits in 8.3.
  EXPECT_NE(std::find(names.begin(), names.end(), "ALONGP~9.GIF"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ALONG~10.GIF"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ALON~100.GIF"), names.end());
}

TEST_F(Listing, AFolderIsReadOncePerChange) {
  tmp.File("game/FACE.GIF", "face");
  tmp.Dir("game/PICS");
  Boot(Defaults());
  auto provider = std::make_shared<CountingProvider>();
  dos->AddListingProvider(provider);
  // A folder changed just before it is read is read once more at its next use (a change in
  // the same clock tick would carry the same time stamp); let the time stamps age.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FindNames("*.*");
  int first = provider->readings;
  EXPECT_GE(first, 1);
  for (int i = 0; i < 5; ++i) {
    Call c = Open("FACE.GIF", 0);
    ASSERT_FALSE(c.Carry());
    Close(c.regs.ax);
    FindNames("FACE.GIF");
    ChDir("PICS");
    ChDir("..");
  }
  // Once for the root, once for PICS.
  EXPECT_LE(provider->readings, first + 1);
  int before = provider->readings;
  // Our own change is seen at once.
  Call made = Create("NEW.TXT");
  ASSERT_FALSE(made.Carry());
  Close(made.regs.ax);
  EXPECT_EQ(FindNames("NEW.TXT"), std::vector<std::string>{"NEW.TXT"});
  EXPECT_GT(provider->readings, before);
  // So is a change by someone else.
  tmp.File("game/OTHER.TXT");
  EXPECT_EQ(FindNames("OTHER.TXT"), std::vector<std::string>{"OTHER.TXT"});
}

// Right after a folder changed, a change in the same step of its time stamp could leave the
// stamp as it was: such a listing is checked by the folder's names and what they name before
// each use, and read again only when they differ.
TEST_F(Listing, AFolderJustChangedIsCheckedByItsNames) {
  tmp.File("game/FACE.GIF", "face");
  Boot(Defaults());
  auto provider = std::make_shared<CountingProvider>();
  dos->AddListingProvider(provider);
  // The size the folder's listing gives a name (its find record), -1 when it has none.
  auto size = [&](const std::string& name) -> int64_t {
    if (FindNames(name).empty()) return -1;
    const std::string record = GetBytes(pc::kProgramSegment, 0x100, 43);
    int64_t bytes = 0;
    for (int i = 3; i >= 0; --i) bytes = bytes << 8 | static_cast<uint8_t>(record[26 + i]);
    return bytes;
  };
  tmp.File("game/NEW.GIF", "four");
  ASSERT_EQ(size("NEW.GIF"), 4);
  const int read = provider->readings;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(size("FACE.GIF"), 4);
  EXPECT_EQ(provider->readings, read) << "unchanged names read the folder again";
  // Another file put in place of one under the same name, within the same moment.
  tmp.File("game/.other", "a longer picture");
  fs::rename(game / ".other", game / "NEW.GIF");
  EXPECT_EQ(size("NEW.GIF"), 16);
  EXPECT_GT(provider->readings, read);
  fs::remove(game / "NEW.GIF");
  EXPECT_EQ(size("NEW.GIF"), -1);
}

// A drive whose folders are stamped in whole seconds, as a FAT disk or the web page's file
// system stamps them: a change in the same second keeps the folder's stamps.
class CoarseFolder : public pc::drives::Folder {
 public:
  explicit CoarseFolder(std::unique_ptr<pc::drives::Folder> inner) : inner_(std::move(inner)) {}
  bool Stat(pc::drives::Status& out) const override {
    if (!inner_->Stat(out)) return false;
    out.modified.tv_nsec = out.changed.tv_nsec = 0;
    return true;
  }
  std::vector<pc::HostEntry> Entries() const override { return inner_->Entries(); }
  std::vector<std::string> Names() const override { return inner_->Names(); }
  std::vector<std::pair<std::string, uint64_t>> NameNodes() const override {
    return inner_->NameNodes();
  }
  bool Look(const std::string& name, bool follow, pc::drives::Status& out) const override {
    return inner_->Look(name, follow, out);
  }
  std::unique_ptr<pc::drives::File> Open(const std::string& name,
                                         pc::drives::Access access) const override {
    return inner_->Open(name, access);
  }
  std::unique_ptr<pc::drives::File> Create(const std::string& name, uint32_t mode) override {
    return inner_->Create(name, mode);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return inner_->Rename(from, to);
  }
  bool Remove(const std::string& name) override { return inner_->Remove(name); }
  bool Sync() override { return inner_->Sync(); }
  int Descriptor() const override { return inner_->Descriptor(); }
  std::string Hold(const std::string& shown) override { return inner_->Hold(shown); }

 private:
  std::unique_ptr<pc::drives::Folder> inner_;
};

class CoarseDrive : public pc::drives::Drive {
 public:
  std::unique_ptr<pc::drives::Folder> OpenFolder(const std::string& path) const override {
    auto folder = memory->OpenFolder(path);
    return folder ? std::make_unique<CoarseFolder>(std::move(folder)) : nullptr;
  }
  const std::string& HostPath() const override { return memory->HostPath(); }
  std::shared_ptr<pc::drives::MemoryDrive> memory = std::make_shared<pc::drives::MemoryDrive>();
};

TEST_F(Listing, AChangeByAnotherInTheSameSecondOfCoarseStampsIsSeen) {
  auto drive = std::make_shared<CoarseDrive>();
  ASSERT_TRUE(drive->memory->Put("FACE.GIF", "face"));
  BootOn(drive);
  EXPECT_EQ(FindNames("*.GIF"), std::vector<std::string>{"FACE.GIF"});
  // The page adds a file beside the program, within the second of the reading.
  ASSERT_TRUE(drive->memory->Put("ADDED.GIF", "added"));
  EXPECT_EQ(FindNames("*.GIF"), (std::vector<std::string>{"ADDED.GIF", "FACE.GIF"}));
}

TEST_F(Listing, ExtraFilesOfAProviderOpenForReadingOnly) {
  tmp.File("game/holiday.png", "png");
  tmp.File("game/FACE.PNG", "real");
  tmp.File("game/FACE.gif", "real gif");
  Boot(Defaults());
  dos->AddListingProvider(std::make_shared<CountingProvider>());
  // holiday.gif is made; FACE.gif is a real file, and the real one wins.
  EXPECT_EQ(FindNames("*.GIF"), (std::vector<std::string>{"FACE.GIF", "HOLIDAY.GIF"}));
  Call open = Open("HOLIDAY.GIF", 0);
  ASSERT_FALSE(open.Carry());
  EXPECT_EQ(ReadAll(open.regs.ax, 100), "GIFpng");
  Close(open.regs.ax);
  Call real = Open("FACE.GIF", 0);
  ASSERT_FALSE(real.Carry());
  EXPECT_EQ(ReadAll(real.regs.ax, 100), "real gif");
  Close(real.regs.ax);
  EXPECT_EQ(Open("HOLIDAY.GIF", 2).Error(), kAccessDenied);
  EXPECT_EQ(Create("HOLIDAY.GIF").Error(), kAccessDenied);
  EXPECT_EQ(WithName(0x4100, "HOLIDAY.GIF").Error(), kAccessDenied);
  EXPECT_FALSE(fs::exists(game / "holiday.gif"));
}

TEST_F(Listing, OurWorkingFilesNeverShow) {
  tmp.File("game/.korvan-work-1234-1", "half");
  tmp.File("game/.other", "x");
  Boot(Defaults());
  auto names = FindNames("*.*", 0x3F);
  EXPECT_EQ(names, std::vector<std::string>{"OTHER~1"});
}

TEST_F(Listing, AFileTheUserCannotWriteIsListedAndReadButNotWritten) {
  tmp.File("game/PICS/READONLY.GIF", "picture");
  ::chmod((game / "PICS" / "READONLY.GIF").c_str(), 0444);
  Boot(Defaults());
  // Files only (mask 0): the dialog's files list.
  EXPECT_EQ(FindAll("PICS\\*.GIF", 0),
            (std::vector<std::pair<std::string, int>>{{"READONLY.GIF", 0}}));
  Call read = Open("PICS\\READONLY.GIF", 0);
  ASSERT_FALSE(read.Carry());
  EXPECT_EQ(ReadAll(read.regs.ax, 100), "picture");
  Close(read.regs.ax);
  EXPECT_EQ(Open("PICS\\READONLY.GIF", 2).Error(), kAccessDenied);
  EXPECT_EQ(Open("PICS\\READONLY.GIF", 1).Error(), kAccessDenied);
  EXPECT_EQ(Create("PICS\\READONLY.GIF").Error(), kAccessDenied);
  EXPECT_EQ(WithName(0x4100, "PICS\\READONLY.GIF").Error(), kAccessDenied);
  EXPECT_EQ(tmp.Read("game/PICS/READONLY.GIF"), "picture");
}

TEST_F(Listing, EveryMountedLetterIsReachable) {
  auto far = tmp.Dir("far");
  tmp.File("far/FACE.GIF", "far away");
  pc::DosConfig config = Defaults();
  config.mounts['F'] = far.string();
  Boot(config);
  // 0Eh reports F as the last drive; E, without a drive, answers as a drive without media.
  const std::pair<char, bool> letters[] = {
      {'C', true}, {'D', true}, {'E', true}, {'F', true}, {'G', false}};
  for (auto [letter, sticks] : letters) {
    Select('C');
    Call c = Select(letter);
    EXPECT_EQ(pc::Low(c.regs.ax), 6) << letter;
    EXPECT_EQ(Current(), sticks ? letter : 'C') << letter;
  }
  Select('C');
  int error = 0;
  EXPECT_FALSE(Cwd(5, &error).has_value());
  EXPECT_EQ(error, kInvalidDrive);
  EXPECT_EQ(ChDir("E:\\").Error(), kPathNotFound);
  EXPECT_EQ(Open("E:\\FACE.GIF", 0).Error(), kPathNotFound);
  EXPECT_EQ(Cwd(6), "");
  EXPECT_EQ(ChDir("F:\\").Error(), 0);
  Call open = Open("F:\\FACE.GIF", 0);
  ASSERT_FALSE(open.Carry());
  EXPECT_EQ(ReadAll(open.regs.ax, 100), "far away");
  Close(open.regs.ax);
}

}  // namespace
}  // namespace dostest
