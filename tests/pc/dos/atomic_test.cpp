// Files changed whole or not at all: writes reach a file only when it is closed, a failure or a
// kill leaves it byte for byte as it was, and only one run works in a folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "pc/drives/host_folder.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "tests/pc/dos/services_harness.h"

namespace dostest {
namespace {

namespace FileChannel = platform::FileChannel;

const std::string kPilot = std::string(1560, 'p') + std::string(200, 'q');

// No injected fault outlives its test.
struct DiskFull {
  explicit DiskFull(long long bytes) { pc::drives::InjectDiskFull(bytes); }
  ~DiskFull() { pc::drives::InjectDiskFull(-1); }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;
};

// The host names of a folder that are no DOS file: our working files.
std::vector<std::string> WorkFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".korvan-", 0) == 0) out.push_back(name);
  }
  return out;
}

class Atomic : public DosFixture {};

TEST_F(Atomic, WritesReachTheFileWholeWhenItIsClosed) {
  tmp.File("game/ACE.CHR", kPilot);
  ::chmod((game / "ACE.CHR").c_str(), 0640);
  fs::create_hard_link(game / "ACE.CHR", game / "OTHER.CHR");
  Boot(Defaults());
  Call open = Open("ACE.CHR", 2);
  ASSERT_FALSE(open.Carry());
  uint16_t h = open.regs.ax;
  SeekTo(h, 0, 1560);
  EXPECT_EQ(Write(h, "NEW").regs.ax, 3);
  // The program sees its own writes; the file itself is untouched until the close.
  SeekTo(h, 0, 1559);
  EXPECT_EQ(ReadAll(h, 5), "pNEWq");
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), kPilot);
  EXPECT_EQ(FindNames("*.*"), (std::vector<std::string>{"ACE.CHR", "OTHER.CHR"}));
  EXPECT_FALSE(Close(h).Carry());
  std::string changed = kPilot;
  changed.replace(1560, 3, "NEW");
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), changed);
  // The other name of the old file keeps the old pilot; the new file keeps the permissions.
  EXPECT_EQ(tmp.Read("game/OTHER.CHR"), kPilot);
  EXPECT_EQ(fs::status(game / "ACE.CHR").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(WorkFiles(game).empty());
  // Opening for writing without a write changes nothing at all.
  struct stat before {
  }, after{};
  ::stat((game / "ACE.CHR").c_str(), &before);
  Call again = Open("ACE.CHR", 2);
  ReadAll(again.regs.ax, 100);
  Close(again.regs.ax);
  ::stat((game / "ACE.CHR").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Atomic, CreatingOverAFileEmptiesItOnlyAtTheClose) {
  tmp.File("game/TEMP.KVT", "an earlier picture");
  Boot(Defaults());
  Call made = Create("TEMP.KVT");
  ASSERT_FALSE(made.Carry());
  EXPECT_EQ(tmp.Read("game/TEMP.KVT"), "an earlier picture");
  EXPECT_EQ(ReadAll(made.regs.ax, 100), "");
  Write(made.regs.ax, "new");
  EXPECT_FALSE(Close(made.regs.ax).Carry());
  EXPECT_EQ(tmp.Read("game/TEMP.KVT"), "new");
  // Created and closed at once: an empty file.
  Call empty = Create("TEMP.KVT");
  EXPECT_FALSE(Close(empty.regs.ax).Carry());
  EXPECT_EQ(tmp.Read("game/TEMP.KVT"), "");
}

TEST_F(Atomic, AFullDiskLeavesTheFileAsItWasAndCloseSaysSo) {
  struct Case {
    const char* how;
    long long room;   // bytes the disk takes before it is full
    bool shortWrite;  // the write itself comes back short
  };
  const Case cases[] = {
      {"no room for the copy", 100, true},
      {"room for the copy, not for the write", static_cast<long long>(kPilot.size()), true},
      {"room for the write, not to make it durable", static_cast<long long>(kPilot.size()) + 3,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    tmp.File("game/ACE.CHR", kPilot);
    Boot(Defaults());
    Call open = Open("ACE.CHR", 2);
    ASSERT_FALSE(open.Carry());
    SeekTo(open.regs.ax, 0, 1560);
    {
      DiskFull full(c.room);
      Call w = Write(open.regs.ax, "NEW");
      EXPECT_FALSE(w.Carry());
      EXPECT_EQ(w.regs.ax < 3, c.shortWrite);
      Call closed = Close(open.regs.ax);
      EXPECT_TRUE(closed.Carry());
      EXPECT_EQ(closed.regs.ax, 39);
    }
    EXPECT_EQ(tmp.Read("game/ACE.CHR"), kPilot);
    EXPECT_TRUE(WorkFiles(game).empty());
  }
}

TEST_F(Atomic, AKillBetweenWritesLeavesTheFileWholeAndTheNextStartTidiesUp) {
  tmp.File("game/ACE.CHR", kPilot);
  Boot(Defaults());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Call open = Open("ACE.CHR", 2);
    SeekTo(open.regs.ax, 0, 1560);
    Write(open.regs.ax, "NEW");
    ::raise(SIGKILL);  // killed between two writes
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), kPilot);
  ASSERT_EQ(WorkFiles(game).size(), 1u);
  // The half-made copy is no file to DOS, and the next run in the folder removes it.
  EXPECT_EQ(FindNames("*.*", 0x3F), std::vector<std::string>{"ACE.CHR"});
  Boot(Defaults());
  EXPECT_TRUE(WorkFiles(game).empty());
  EXPECT_EQ(tmp.Read("game/ACE.CHR"), kPilot);
}

TEST_F(Atomic, OneRunPerFolder) {
  Boot(Defaults());
  pc::Memory other;
  pc::Dos second(other, Defaults());
  std::string refused = second.Start();
  EXPECT_NE(refused.find(fs::canonical(game).string()), std::string::npos) << refused;
  EXPECT_NE(refused.find(std::to_string(::getpid())), std::string::npos) << refused;
  // Nothing of the lock lies in the game folder; a run in another folder is not refused.
  EXPECT_TRUE(fs::is_empty(game));
  auto elsewhere = tmp.Dir("elsewhere");
  pc::Dos third(other, pc::DefaultDosConfig(elsewhere.string(), home.string()));
  EXPECT_EQ(third.Start(), "");
  // The program itself refuses with status 2 and names the folder.
  auto run = testsupport::RunKorvan(game, {"--headless", "--mount", "D=" + home.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find(fs::canonical(game).string()), std::string::npos) << run.errors;
  // Once the first run ends, the folder is free again.
  dos.reset();
  EXPECT_EQ(second.Start(), "");
}

class AtomicCopy : public ServicesFixture {
 protected:
  AtomicCopy() {
    OnError([] { platform::ResumeNext(); });
  }
  int Copy(const std::string& from, const std::string& to) {
    FileChannel::RunShell("COPY " + from + " " + to + " >NUL");
    platform::RegisterBlock in, out;
    in.ax = 0x4D00;
    int number = 0x21;
    platform::SoftwareInterrupt(number, in, out);
    return out.ax & 0xFF;
  }
};

TEST_F(AtomicCopy, ABackupThatIsALinkToThePilotBecomesAFileOfItsOwn) {
  const std::pair<const char*, bool> cases[] = {{"hard link", true}, {"symbolic link", false}};
  for (auto [how, hard] : cases) {
    SCOPED_TRACE(how);
    fs::remove(game / "ACE.BAK");
    tmp.File("game/ACE.CHR", kPilot);
    if (hard) {
      fs::create_hard_link(game / "ACE.CHR", game / "ACE.BAK");
    } else {
      fs::create_symlink("ACE.CHR", game / "ACE.BAK");
    }
    EXPECT_EQ(Copy("ACE.CHR", "ACE.BAK"), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / "ACE.BAK")));
    EXPECT_FALSE(fs::equivalent(game / "ACE.CHR", game / "ACE.BAK"));
    // Changing the pilot now leaves the backup holding the old one.
    FileChannel::OpenBinary("ACE.CHR", 1);
    FileChannel::WriteBytesAt(1, 1561, {'N', 'E', 'W'});
    FileChannel::Close(1);
    EXPECT_EQ(tmp.Read("game/ACE.BAK"), kPilot);
    EXPECT_NE(tmp.Read("game/ACE.CHR"), kPilot);
  }
  EXPECT_TRUE(CurrentTrap().numbers.empty());
  EXPECT_TRUE(WorkFiles(game).empty());
}

TEST_F(AtomicCopy, DiskFullOnTheSecondTryKeepsThePilotAndItsBackup) {
  tmp.File("game/ACE.CHR", kPilot);
  const FileChannel::Bytes picture(100, 'N');
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    CurrentTrap().numbers.clear();
    EXPECT_EQ(Copy("ACE.CHR", "ACE.BAK"), 0);
    EXPECT_EQ(tmp.Read("game/ACE.BAK"), kPilot);
    {
      DiskFull full(static_cast<long long>(kPilot.size()) + 10);
      FileChannel::OpenBinary("ACE.CHR", 2);
      FileChannel::WriteBytesAt(2, 1561, picture);
      FileChannel::Close(2);
    }
    // The write found the disk full, and so did the close: the program hears of both.
    EXPECT_EQ(CurrentTrap().numbers, (std::vector<int>{61, 61}));
    EXPECT_EQ(tmp.Read("game/ACE.CHR"), kPilot);
    EXPECT_EQ(tmp.Read("game/ACE.BAK"), kPilot);
  }
  // A full disk during the copy leaves the old backup, and the copy reports failure.
  tmp.File("game/ACE.BAK", "old backup");
  {
    DiskFull full(1000);
    EXPECT_EQ(Copy("ACE.CHR", "ACE.BAK"), 1);
  }
  EXPECT_EQ(tmp.Read("game/ACE.BAK"), "old backup");
  EXPECT_TRUE(WorkFiles(game).empty());
}

TEST_F(AtomicCopy, ALargeFileIsCopiedInPiecesWithEveryByte) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  tmp.File("game/BIG.CHR", big);
  ::chmod((game / "BIG.CHR").c_str(), 0600);
  EXPECT_EQ(Copy("BIG.CHR", "BIG.BAK"), 0);
  EXPECT_EQ(tmp.Read("game/BIG.BAK"), big);
  // A file nobody may write is not replaced by a copy either.
  tmp.File("game/LOCKED.BAK", "locked");
  ::chmod((game / "LOCKED.BAK").c_str(), 0444);
  EXPECT_EQ(Copy("BIG.CHR", "LOCKED.BAK"), 1);
  EXPECT_EQ(tmp.Read("game/LOCKED.BAK"), "locked");
}

}  // namespace
}  // namespace dostest
