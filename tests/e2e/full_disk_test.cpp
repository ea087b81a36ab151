// What korvan writes for the user besides the pilot (the screen dump and its picture, show's
// contact sheet), on a disk that fills up: the old files stay whole, and the error names the
// file and the reason. The room is cut by a file size limit, and where the system lets a test
// mount one, by a small file system that is really full.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/e2e.h"

namespace {

TEST(FullDisk, TheScreenDumpAndItsPictureKeepTheirOldFiles) {
  struct Case {
    const char* how;
    std::string script;
    const char* failing;  // the file the error names
  };
  const Case cases[] = {
      {"a text screen", "await Press any key\n", "screen.txt"},
      {"the graphics mode: its picture beside the dump",
       std::string(e2e::kToDialog) + "dclick 9 15\nawait graphics\n", "screen.txt.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.Path() / "ACE.CHR", e2e::PilotFile());
    testsupport::WriteFile(dir.Path() / "ROOT.GIF", e2e::Gif87a(e2e::GamePicture(0)));
    testsupport::WriteFile(dir.Path() / "screen.txt", "yesterday's screen\n");
    testsupport::WriteFile(dir.Path() / "screen.txt.png", "yesterday's picture");
    const auto before = testsupport::Names(dir.Path());
    testsupport::RunResult run;
    {
      // Room for the script and the lines of the error, not for a screen.
      testsupport::FullDisk full(1000);
      run = testsupport::RunHeadless(dir.Path(), c.script);
    }
    EXPECT_EQ(run.status, 3) << "the script was used up; " << run.errors;
    // (After the line that the script was used up.)
    EXPECT_TRUE(run.errors.ends_with("\nkorvan: cannot write " + std::string(c.failing) +
                                     ": File too large\n"))
        << run.errors;
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "screen.txt"), "yesterday's screen\n");
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "screen.txt.png"), "yesterday's picture");
    auto after = testsupport::Names(dir.Path());
    after.erase("run.keys");
    after.erase("stderr.txt");
    after.erase("home");
    EXPECT_EQ(after, before) << "no working copy is left";
  }
}

TEST(FullDisk, ShowsContactSheetKeepsTheOldPicture) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Path() / "ACE.CHR", e2e::PilotFile());
  testsupport::WriteFile(dir.Path() / "sheet.png", "yesterday's sheet");
  testsupport::RunResult run;
  {
    testsupport::FullDisk full(200);  // a contact sheet of one portrait takes about 1 KB
    run = testsupport::RunKorvan(dir.Path(), {"show", "ACE.CHR", "--png", "sheet.png"});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "korvan show: cannot write sheet.png: File too large\n");
  EXPECT_TRUE(testsupport::ReadFile(dir.Path() / "sheet.png") == "yesterday's sheet");
  EXPECT_EQ(testsupport::Names(dir.Path()),
            (std::set<std::string>{"ACE.CHR", "sheet.png", "stderr.txt"}));
}

// In a mount namespace of its own, a child fills a 64 KB file system holding yesterday's dump,
// runs korvan with its dump there, and checks what is left (the file system goes with it).
TEST(FullDisk, OnAFileSystemThatIsFullTheOldDumpStays) {
  testsupport::TempDir dir;
  const e2e::fs::path small = dir.Path() / "small", errors = dir.Path() / "stderr.txt";
  e2e::fs::create_directories(small);
  e2e::fs::create_directories(dir.Path() / "home");
  testsupport::WriteFile(dir.Path() / "run.keys", "await Press any key\n");
  const std::string old = "yesterday's screen\n";
  enum : int { kHeld = 0, kChanged = 1, kCannot = 99 };
  const pid_t child = fork();
  if (child == 0) {
    if (!e2e::MountSmallDisk(small)) _exit(kCannot);
    testsupport::WriteFile(small / "screen.txt", old);
    e2e::FillDisk(small / "filler");
    std::vector<std::string> args =
        testsupport::KorvanCommand({"--headless", "--keys", "run.keys", "--dump-screen",
                                    (small / "screen.txt").string(), "--mount", "D=home"});
    std::vector<char*> argv = testsupport::ArgvOf(args);
    const pid_t run = fork();
    if (run == 0) {
      chdir(dir.Path().c_str());
      dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    waitpid(run, nullptr, 0);
    const bool held = testsupport::ReadFile(small / "screen.txt") == old &&
                      testsupport::Names(small) == std::set<std::string>{"filler", "screen.txt"};
    _exit(held ? kHeld : kChanged);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) {
    GTEST_SKIP() << "no file system can be mounted here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHeld)
      << "the old dump whole, no working copy left";
  EXPECT_TRUE(testsupport::ReadFile(errors).ends_with(
      "korvan: cannot write " + (small / "screen.txt").string() + ": No space left on device\n"))
      << testsupport::ReadFile(errors);
}

}  // namespace
