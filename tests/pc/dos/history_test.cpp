// The history hook: each file that was there before the run is handed over once, with its old
// bytes, just before the program replaces or deletes it; what the run made itself never is.
#include <unistd.h>

#include "pc/drives/drive.h"
#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

struct Recorder : pc::drives::History {
  void Keep(const pc::drives::Folder&, const std::string& hostName,
            pc::drives::File& old) override {
    std::string bytes(1 << 16, '\0');
    long n = old.Read(bytes.data(), bytes.size());
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    kept.emplace_back(hostName, bytes);
  }
  std::vector<std::pair<std::string, std::string>> kept;
};

class History : public DosFixture {
 protected:
  void Start() {
    Boot(Defaults());
    dos->KeepHistory(recorder);
  }
  void Rewrite(const std::string& name, const std::string& bytes, bool create) {
    Call c = create ? Create(name) : Open(name, 1);
    ASSERT_FALSE(c.Carry()) << name << ": error " << c.Error();
    ASSERT_FALSE(Write(c.regs.ax, bytes).Carry());
    ASSERT_FALSE(Close(c.regs.ax).Carry());
  }
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(History, EachOlderVersionIsHandedOverOnceBeforeItGoes) {
  tmp.File("game/ACE.CHR", "pilot 0");
  tmp.File("game/ACE.BAK", "backup 0");
  tmp.File("game/OLD.TXT", "old text");
  tmp.File("game/PICS/FACE.GIF", "picture");
  Start();
  // The run's own file, written and deleted: nothing to keep.
  Rewrite("TEMP.KVT", "temporary", true);
  Rewrite("TEMP.KVT", "temporary 2", false);
  ASSERT_FALSE(WithName(0x4100, "TEMP.KVT").Carry());
  EXPECT_TRUE(recorder->kept.empty());
  // The pilot changed twice: only the version from before the run is kept.
  Rewrite("ACE.CHR", "pilot 1", false);
  Rewrite("ACE.CHR", "pilot 2", false);
  // A file created over, and one in a subfolder deleted.
  Rewrite("OLD.TXT", "new text", true);
  ASSERT_FALSE(WithName(0x4100, "PICS\\FACE.GIF").Carry());
  ASSERT_FALSE(WithName(0x4100, "ACE.BAK").Carry());
  EXPECT_EQ(recorder->kept, (std::vector<std::pair<std::string, std::string>>{
                                {"ACE.CHR", "pilot 0"},
                                {"OLD.TXT", "old text"},
                                {"FACE.GIF", "picture"},
                                {"ACE.BAK", "backup 0"},
                            }));
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), "pilot 2");
  EXPECT_EQ(tmp.Read("game/OLD.TXT"), "new text");
}

TEST_F(History, WhatIsNeitherReplacedNorAFileIsNotHandedOver) {
  tmp.File("game/ACE.CHR", "pilot 0");
  tmp.File("game/READ.ME", "only read");
  ASSERT_EQ(::symlink("ACE.CHR", (game / "LINK.CHR").c_str()), 0);
  Start();
  // Read, written nothing, refused: the files stay, so nothing is kept.
  Call read = Open("READ.ME", 0);
  ASSERT_FALSE(read.Carry());
  ReadAll(read.regs.ax, 100);
  ASSERT_FALSE(Close(read.regs.ax).Carry());
  Call open = Open("ACE.CHR", 2);
  ASSERT_FALSE(open.Carry());
  ASSERT_FALSE(Close(open.regs.ax).Carry());
  // A deleted link loses nothing: the file it named stays.
  ASSERT_FALSE(WithName(0x4100, "LINK.CHR").Carry());
  EXPECT_TRUE(recorder->kept.empty());
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), "pilot 0");
}

}  // namespace
}  // namespace dostest
