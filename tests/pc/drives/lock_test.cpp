// One run per folder, seen by every run whatever its environment: the lock is the folder's own,
// no file is made for it anywhere, and a refusal names only what the system reports of the
// holder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "pc/drives/host_folder.h"
#include "pc/drives/lock.h"
#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class RunLock : public DosFixture {
 protected:
  // This test's user as the refusal names them: the login name, then the number.
  static std::string Me() {
    const struct passwd* me = ::getpwuid(::getuid());
    const std::string number = std::to_string(::getuid());
    return me != nullptr ? std::string(me->pw_name) + " (" + number + ")" : number;
  }
  std::string Refusal(const std::string& who) const {
    return "The folder " + fs::canonical(game).string() + " is in use by " + who +
           "; only one run at a time may work in a folder.";
  }
};

TEST_F(RunLock, RunsWithDifferentEnvironmentsShareTheLock) {
  auto runtimeA = tmp.Dir("runtime-a"), runtimeB = tmp.Dir("runtime-b");
  auto tempA = tmp.Dir("temp-a"), tempB = tmp.Dir("temp-b");
  using Setting = std::optional<std::string>;
  struct Case {
    const char* what;
    Setting firstRuntime, firstTemp, secondRuntime, secondTemp;
  };
  const Case cases[] = {
      {"other runtime folders", runtimeA.string(), {}, runtimeB.string(), {}},
      {"a runtime folder, then none", runtimeA.string(), {}, {}, tempB.string()},
      {"other temporary folders", {}, tempA.string(), {}, tempB.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedEnv env("XDG_RUNTIME_DIR", c.firstRuntime);
    env.Set("TMPDIR", c.firstTemp);
    Boot(Defaults());
    env.Set("XDG_RUNTIME_DIR", c.secondRuntime);
    env.Set("TMPDIR", c.secondTemp);
    auto run = testsupport::RunKorvan(game, {"--headless", "--mount", "D=" + home.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(
        run.errors.find(Refusal("process " + std::to_string(::getpid()) + " of user " + Me())),
        std::string::npos)
        << run.errors;
    dos.reset();
    // No lock file was made in any of the places a run's environment names, nor in the game
    // folder (which holds only what the refused run wrote to standard error).
    fs::remove(game / "stderr.txt");
    for (const auto& dir : {runtimeA, runtimeB, tempA, tempB, game}) {
      EXPECT_TRUE(fs::is_empty(dir)) << dir;
    }
  }
}

// A holder that is not korvan at all: a child process that locks the folder and waits.
TEST_F(RunLock, TheRefusalNamesTheHoldersProcessAndUserOnly) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);
    int fd = ::open(game.c_str(), O_RDONLY | O_DIRECTORY);
    char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    if (::read(release[0], &byte, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  pc::Dos second(memory, Defaults());
  EXPECT_EQ(second.Start(), Refusal("process " + std::to_string(child) + " of user " + Me()));
  int held = ::open(game.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(pc::drives::LockHolder(held), child);
  ::close(held);

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(release[0]);
  // Once the holder is gone, the folder is free.
  pc::Dos third(memory, Defaults());
  EXPECT_EQ(third.Start(), "");
}

}  // namespace
}  // namespace dostest

namespace {

// The root of a drive is read through one descriptor the drive keeps; a hold taken through one
// of its folder objects still ends with that object, while the drive goes on.
TEST(FolderHold, AHoldOnTheRootEndsWithItsFolder) {
  testsupport::TempDir tmp{"korvan-hold"};
  auto drive = pc::drives::HostFolderDrive::Open(tmp.Path().string());
  auto other = pc::drives::HostFolderDrive::Open(tmp.Path().string());
  ASSERT_TRUE(drive && other);
  {
    auto held = drive->OpenFolder("");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Hold("here"), "");
    EXPECT_NE(other->OpenFolder("")->Hold("here"), "") << "a second hold was granted";
    auto reader = drive->OpenFolder("");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Names().size(), 0u);
  }
  EXPECT_EQ(other->OpenFolder("")->Hold("here"), "") << "the hold outlived its folder";
}

}  // namespace

namespace {

// The holder's user is named as the system's name services know them, and a user they do not
// know (an account since removed, a number from another machine's files) by the number alone.
TEST(HolderUser, NamedByLoginOrByNumberAlone) {
  uid_t unknown = 3999999000u;
  while (::getpwuid(unknown) != nullptr) ++unknown;
  const struct passwd* root = ::getpwuid(0);
  ASSERT_NE(root, nullptr);
  const struct {
    long long user;
    std::string shown;
  } cases[] = {
      {0, std::string(root->pw_name) + " (0)"},
      {unknown, std::to_string(unknown)},
      {4294967295LL, "4294967295"},  // no user's number: the "none" of the system calls
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::drives::UserName(c.user), c.shown) << c.user;
  }
}

}  // namespace
