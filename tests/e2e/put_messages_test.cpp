// korvan put when something in the pilot's folder stands in the program's way: the program's
// own message on standard output as its screen shows it, and on standard error the file that
// stood in the way and why.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/e2e/e2e.h"

namespace {

using e2e::fs::path;

// put in the folder `dir` made read-only for this run alone: by a read-only bind mount in a
// mount namespace of its own where the system lets us make one, else by taking away the
// folder's write permission (which stops all but the superuser). Empty when neither can be.
std::optional<e2e::Ran> PutReadOnly(const path& dir, const path& outputs,
                                    std::vector<std::string> args) {
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0555);
    e2e::Ran ran = e2e::Korvan(dir, outputs, std::move(args));
    chmod(dir.c_str(), 0755);
    return ran;
  }
  args = testsupport::KorvanCommand(std::move(args));
  std::vector<char*> argv = testsupport::ArgvOf(args);
  const path out = outputs / "stdout.txt", errors = outputs / "stderr.txt";
  constexpr int kCannot = 99;
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      _exit(kCannot);
    }
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  e2e::Ran ran = e2e::Finish(pid, outputs);
  if (ran.status == kCannot) return std::nullopt;
  return ran;
}

TEST(PutCommand, WhatStandsInThePilotsFolderIsNamedBesideTheProgramsMessage) {
  struct Case {
    const char* how;
    std::function<void(const path& c, const path& outside)> make;
    const char* message;  // the program's, exactly as before
    std::function<std::string(const path& c, const path& outside)> why;
  };
  const std::string temp =
      ", where the program writes the new pilot before it replaces the old one";
  const Case cases[] = {
      {"TEMP.KVT is a folder",
       [](const path& c, const path&) { e2e::fs::create_directory(c / "TEMP.KVT"); },
       "Permission denied",
       [&](const path& c, const path&) {
         return (c / "TEMP.KVT").string() + " is a folder" + temp;
       }},
      {"TEMP.KVT is a link",
       [](const path& c, const path& outside) {
         e2e::fs::create_symlink(outside / "elsewhere", c / "TEMP.KVT");
       },
       "Permission denied",
       [&](const path& c, const path&) { return (c / "TEMP.KVT").string() + " is a link" + temp; }},
      {"TEMP.KVT is a FIFO",
       [](const path& c, const path&) { mkfifo((c / "TEMP.KVT").c_str(), 0600); },
       "Permission denied",
       [&](const path& c, const path&) { return (c / "TEMP.KVT").string() + " is a FIFO" + temp; }},
      {"the pilot is a link leading out of its folder",
       [](const path& c, const path& outside) {
         e2e::fs::remove(c / "ACE.CHR");
         testsupport::WriteFile(outside / "ACE.CHR", e2e::PilotFile());
         e2e::fs::create_symlink(outside / "ACE.CHR", c / "ACE.CHR");
       },
       "Invalid file name.",
       [](const path& c, const path& outside) {
         return (c / "ACE.CHR").string() + " is a link leading out of its folder, to " +
                (outside / "ACE.CHR").string() +
                "; the program changes only files in the pilot's own folder";
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    e2e::Game game;
    const path &c = game.C(), &outside = game.Home();
    testsupport::WriteFile(c / "face.gif", e2e::Gif87a(e2e::GamePicture(3)));
    testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
    k.make(c, outside);
    const e2e::Ran ran = e2e::Korvan(game.Root(), game.Root(),
                                     {"put", (c / "face.gif").string(), (c / "ACE.CHR").string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, std::string(k.message) + "\n");
    EXPECT_EQ(ran.errors, "korvan put: " + k.why(c, outside) + "\n");
    EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(c / "ACE.CHR"), e2e::PilotFile()));
  }
}

TEST(PutCommand, AReadOnlyPilotsFolderIsNamedWithTheSystemsReason) {
  e2e::Game game;
  const path& c = game.C();
  testsupport::WriteFile(c / "face.gif", e2e::Gif87a(e2e::GamePicture(3)));
  testsupport::WriteFile(c / "ACE.CHR", e2e::PilotFile());
  const auto ran =
      PutReadOnly(c, game.Root(), {"put", (c / "face.gif").string(), (c / "ACE.CHR").string()});
  if (!ran) GTEST_SKIP() << "no folder can be made read-only here";
  EXPECT_EQ(ran->status, 1);
  EXPECT_EQ(ran->out, "Permission denied\n");
  EXPECT_EQ(ran->errors, "korvan put: the pilot's folder " + c.string() + " cannot be written: " +
                             (geteuid() == 0 ? "Read-only file system" : "Permission denied") +
                             "\n");
  EXPECT_EQ(e2e::Tree(c).size(), 2u);
}

}  // namespace
