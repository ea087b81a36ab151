// The host options: defaults, what each option does, the environment, and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/core/host.h"
#include "host/core/usage.h"
#include "tests/support/support.h"

namespace {

using host::FrontEnd;
using host::HostOptions;

std::optional<HostOptions> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "korvan");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return host::ParseOptions(static_cast<int>(args.size()), argv.data(), error);
}

using testsupport::ScopedEnv;

std::optional<HostOptions> Parse(std::vector<std::string> args) {
  std::string error;
  auto options = Parse(std::move(args), error);
  EXPECT_TRUE(options.has_value()) << error;
  return options;
}

TEST(HostOptions, DefaultsGiveTheUsualDrivesAndAVgaWithMouse) {
  const ScopedEnv home("HOME", "/home/pilot");
  const auto o = Parse({});
  ASSERT_TRUE(o);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(o->frontEnd, FrontEnd::Auto);
  EXPECT_EQ(o->machine.adapter, pc::AdapterKind::Vga);
  EXPECT_TRUE(o->machine.mouse);
  EXPECT_EQ(o->machine.equipment & 1, 1);
  const pc::DosConfig& dos = o->machine.dos;
  EXPECT_EQ(dos.startDir, cwd);
  EXPECT_EQ(dos.mounts.at('C'), cwd);
  EXPECT_EQ(dos.mounts.at('D'), "/home/pilot");
  EXPECT_FALSE(dos.mounts.contains('A'));
  EXPECT_TRUE(dos.floppy);
  EXPECT_FALSE(dos.disketteDir.has_value());
  EXPECT_EQ(dos.lastDrive, 5);
  EXPECT_FALSE(o->help);
}

TEST(HostOptions, EachOptionSetsItsPart) {
  auto o = Parse({"--keys", "run.keys", "--dump-screen", "out.txt", "--no-mouse", "--adapter",
                  "ega", "--mount", "g=/srv/pics", "--floppy", "B=/srv/disk"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->frontEnd, FrontEnd::Headless);  // a script means the headless host
  EXPECT_EQ(o->keysFile, "run.keys");
  EXPECT_EQ(o->dumpFile, "out.txt");
  EXPECT_FALSE(o->machine.mouse);
  EXPECT_EQ(o->machine.adapter, pc::AdapterKind::Ega);
  EXPECT_EQ(o->machine.dos.mounts.at('G'), "/srv/pics");
  EXPECT_EQ(o->machine.dos.lastDrive, 7);  // G: must be reachable
  EXPECT_EQ(o->machine.dos.disketteDir, "/srv/disk");
  EXPECT_EQ(o->machine.dos.floppyLetter, 'B');  // the drive answers as B: at start

  o = Parse({"--no-floppy", "--mount", "A=/srv/a", "--window"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->frontEnd, FrontEnd::Window);
  EXPECT_FALSE(o->machine.dos.floppy);
  EXPECT_EQ(o->machine.equipment & 1, 0);
  EXPECT_EQ(o->machine.dos.mounts.at('A'), "/srv/a");

  const std::pair<const char*, pc::AdapterKind> adapters[] = {{"mono", pc::AdapterKind::Mono},
                                                              {"cga", pc::AdapterKind::Cga},
                                                              {"ega", pc::AdapterKind::Ega},
                                                              {"vga", pc::AdapterKind::Vga},
                                                              {"mcga", pc::AdapterKind::Mcga}};
  for (const auto& [name, kind] : adapters) {
    o = Parse({"--adapter", name});
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(o->machine.adapter, kind) << name;
  }
  o = Parse({"--help"});
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->help);
  EXPECT_NE(host::UsageText().find("--dump-screen FILE"), std::string::npos);
}

TEST(HostOptions, AFolderGivenIsDriveCAndTheCurrentDirectory) {
  const ScopedEnv home("HOME", "/home/pilot");
  const auto cwd = std::filesystem::current_path();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"games/kvt"}, {"--headless", "games/../games/kvt", "--fast"}}) {
    const auto o = Parse(args);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->machine.dos.mounts.at('C'), (cwd / "games/kvt").string()) << args[0];
    EXPECT_EQ(o->machine.dos.startDir, (cwd / "games/kvt").string()) << args[0];
    EXPECT_EQ(o->machine.dos.mounts.at('D'), "/home/pilot");
  }
  // After --, a folder whose name looks like an option (or is --).
  for (const char* name : {"--keys", "-x", "--"}) {
    const auto o = Parse({"--headless", "--", name});
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(o->machine.dos.mounts.at('C'), (cwd / name).string());
    EXPECT_EQ(o->frontEnd, FrontEnd::Headless);
    EXPECT_TRUE(o->keysFile.empty());
  }
  // A file is no folder: refused before anything runs.
  const testsupport::TempDir dir("korvan-options");
  testsupport::WriteFile(dir.Path() / "face.gif", "GIF87a");
  const auto o = Parse({(dir.Path() / "face.gif").string()});
  ASSERT_TRUE(o);
  std::string problems;
  for (const std::string& problem : host::CheckPaths(*o)) problems += problem + "\n";
  EXPECT_NE(problems.find("drive C: " + (dir.Path() / "face.gif").string() + " is not a folder"),
            std::string::npos)
      << problems;
}

// The values the completions and the manual page offer are the ones the parser takes.
TEST(HostOptions, EveryListedChoiceIsTaken) {
  int listed = 0;
  for (const host::OptionHelp& option : host::Options()) {
    std::istringstream choices{std::string(option.choices)};
    for (std::string choice; choices >> choice; ++listed) {
      std::string error;
      EXPECT_TRUE(Parse({std::string(option.name), choice}, error))
          << option.name << " " << choice << ": " << error;
    }
  }
  EXPECT_GT(listed, 0);
  EXPECT_TRUE(Parse({"--version"})->version);
}

TEST(HostOptions, RelativeFoldersBecomeAbsolute) {
  const auto o = Parse({"--mount", "E=pics/../art", "--floppy", "A=disk"});
  ASSERT_TRUE(o);
  const auto cwd = std::filesystem::current_path();
  EXPECT_EQ(o->machine.dos.mounts.at('E'), (cwd / "art").string());
  EXPECT_EQ(o->machine.dos.disketteDir, (cwd / "disk").string());
}

TEST(HostOptions, TheEnvironmentServesOnlyTheInteractiveHosts) {
  const ScopedEnv g("KORVAN_MOUNT_G", "/env/g");
  const ScopedEnv c("KORVAN_MOUNT_c", "/env/c");
  const ScopedEnv floppy("KORVAN_FLOPPY", "/env/floppy");
  auto o = Parse({"--terminal", "--mount", "C=/cli/c"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->machine.dos.mounts.at('G'), "/env/g");
  EXPECT_EQ(o->machine.dos.mounts.at('C'), "/cli/c");  // the command line wins
  EXPECT_EQ(o->machine.dos.disketteDir, "/env/floppy");

  o = Parse({"--headless"});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->machine.dos.mounts.contains('G'));
  EXPECT_EQ(o->machine.dos.mounts.at('C'), std::filesystem::current_path().string());
  EXPECT_FALSE(o->machine.dos.disketteDir.has_value());
}

TEST(HostOptions, BadOptionsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"game", "other"}, "one folder only: 'game' and 'other'"},
      {{"--", "game", "--fast"}, "one folder only: 'game' and '--fast'"},
      {{"game", "--mount", "C=/srv/c"}, "the folder game and --mount C= both give drive C:"},
      {{"--keys"}, "--keys needs a value"},
      {{"--adapter", "hercules"}, "unknown adapter 'hercules'"},
      {{"--mount", "C"}, "--mount wants X=DIR"},
      {{"--mount", "1=/tmp"}, "--mount wants X=DIR"},
      {{"--mount", "A=/tmp"}, "A: is the floppy drive"},
      {{"--mount", "F=/srv/a", "--mount", "f=/srv/b"}, "--mount gives F: twice"},
      {{"--floppy", "C=/tmp"}, "the floppy drive is A: (or B:)"},
      {{"--floppy", "A=/tmp", "--no-floppy"}, "exclude each other"},
      {{"--window", "--terminal"}, "choose one of"},
      {{"--terminal", "--keys", "x.keys"}, "--keys works only with the headless host"},
      {{"--keys", "x.keys", "--record", "r.keys"}, "--record works with the window and terminal"},
      {{"--record"}, "--record needs a value"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error).has_value()) << c.args[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(HostOptions, TheUsageTextListsEveryOptionTheParserTakes) {
  const std::string usage = host::UsageText();
  for (const char* line :
       {"  --keys FILE          the input script", "  --mount X=DIR        drive X:",
        "  --no-floppy          no floppy drive", "  --record FILE        window and terminal",
        "korvan show FILE.CHR...", "korvan put PICTURE PILOT"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
  // Every option named at the start of a usage line is taken by the parser.
  size_t at = 0;
  int options = 0;
  while ((at = usage.find("\n  --", at)) != std::string::npos) {
    const size_t end = usage.find_first_of(" \n", at + 3);
    std::vector<std::string> args = {usage.substr(at + 3, end - at - 3)};
    if (usage[end + 1] != ' ') args.push_back(args[0] == "--adapter" ? "ega" : "A=/x");
    if (args[0] == "--floppy" || args[0] == "--mount") args[1] = "F=/x";
    if (args[0] == "--floppy") args[1] = "A=/x";
    if (args[0] == "--pictures") args[1] = "own";
    if (args[0] == "--scale") args[1] = "integer";
    std::string error;
    EXPECT_TRUE(Parse(args, error).has_value()) << args[0] << ": " << error;
    ++options;
    at = end;
  }
  EXPECT_GE(options, 12);
}

TEST(HostOptions, ScalingIsSharpUnlessToldOtherwise) {
  struct Case {
    std::vector<std::string> args;
    std::optional<host::Scaling> expected;  // nothing: refused
  };
  const Case cases[] = {
      {{}, host::Scaling::Sharp},
      {{"--scale", "integer"}, host::Scaling::Integer},
      {{"--scale", "smooth"}, host::Scaling::Smooth},
      {{"--scale", "sharp"}, host::Scaling::Sharp},
      {{"--scale", "blurry"}, std::nullopt},
      {{"--scale"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto options = Parse(c.args, error);
    ASSERT_EQ(options.has_value(), c.expected.has_value()) << error;
    if (options) {
      EXPECT_EQ(options->scaling, *c.expected);
    }
  }
}

TEST(HostOptions, PicturesAreFramedAroundTheirFaceUnlessToldOtherwise) {
  struct Case {
    std::vector<std::string> args;
    host::PictureMode want;
  };
  const Case cases[] = {{{}, host::PictureMode::Face},
                        {{"--pictures", "face"}, host::PictureMode::Face},
                        {{"--pictures", "game"}, host::PictureMode::Game},
                        {{"--pictures", "own"}, host::PictureMode::Own},
                        {{"--pictures", "off"}, host::PictureMode::Off}};
  for (const Case& c : cases) {
    std::string error;
    const auto o = Parse(c.args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->pictures, c.want);
  }
  std::string error;
  EXPECT_FALSE(Parse({"--pictures", "GAME"}, error));
  EXPECT_EQ(error, "--pictures wants face, game, own or off, not 'GAME'");
}

TEST(HostOptions, EveryPathIsCheckedBeforeTheRun) {
  testsupport::TempDir dir;
  const std::string base = dir.Path().string();
  testsupport::WriteFile(dir.Path() / "file", "x");
  testsupport::WriteFile(dir.Path() / "run.keys", "key Enter\n");
  std::filesystem::create_directory(dir.Path() / "folder");
  auto problems = [&](std::vector<std::string> args) {
    std::string error;
    const auto o = Parse(std::move(args), error);
    EXPECT_TRUE(o) << error;
    std::string all;
    for (const std::string& p : host::CheckPaths(*o)) all += p + "\n";
    return all;
  };
  EXPECT_EQ(problems({"--mount", "E=" + base + "/folder", "--keys", base + "/run.keys",
                      "--dump-screen", base + "/screen.txt"}),
            "");
  EXPECT_EQ(problems({"--mount", "E=/etc/passwd"}), "drive E: /etc/passwd is not a folder\n");
  EXPECT_EQ(problems({"--mount", "F=" + base + "/none"}),
            "drive F: the folder " + base + "/none does not exist\n");
  EXPECT_EQ(problems({"--floppy", "A=" + base + "/file"}),
            "the diskette: " + base + "/file is not a folder\n");
  EXPECT_EQ(problems({"--keys", base + "/folder"}), "the script " + base + "/folder is a folder\n");
  EXPECT_EQ(problems({"--keys", base + "/none.keys"}),
            "the script " + base + "/none.keys does not exist\n");
  EXPECT_NE(
      problems({"--keys", base + "/run.keys", "--dump-screen", base + "/none/screen.txt"})
          .find("the screen dump " + base + "/none/screen.txt cannot be written: the folder " +
                base + "/none does not exist"),
      std::string::npos);
  EXPECT_NE(problems({"--keys", base + "/run.keys", "--dump-screen", base + "/folder"})
                .find("the screen dump " + base + "/folder is a folder"),
            std::string::npos);
  // Several problems are all named.
  EXPECT_EQ(problems({"--mount", "E=/etc/passwd", "--mount", "G=/etc/hostname"}),
            "drive E: /etc/passwd is not a folder\ndrive G: /etc/hostname is not a folder\n");
}

// An output is replaced by renaming a new file over it, so a writable file in a folder that is
// not writable is refused before the run, not after it when the record would be lost.
TEST(HostOptions, AnOutputNeedsAWritableFolderEvenWhereTheFileIsWritable) {
  testsupport::TempDir dir;
  const std::filesystem::path folder = dir.Path() / "shut";
  testsupport::WriteFile(folder / "job.keys", "key Enter\n");
  chmod(dir.Path().c_str(), 0755);
  chmod((folder / "job.keys").c_str(), 0666);
  chmod(folder.c_str(), 0555);
  std::filesystem::create_symlink(folder / "job.keys", dir.Path() / "link.keys");
  // Checked in a child that is no superuser, for whom the folder's permissions hold.
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    bool all = true;
    for (const std::string& record :
         {(folder / "job.keys").string(), (dir.Path() / "link.keys").string()}) {
      std::string error;
      const auto o = Parse({"--terminal", "--record", record}, error);
      const auto problems = o ? host::CheckPaths(*o) : std::vector<std::string>{};
      // (Other problems, such as a home folder this user cannot read, are not looked at.)
      const std::string want = "the record " + record + " cannot be written: the folder " +
                               folder.string() + " is not writable";
      all = all && std::find(problems.begin(), problems.end(), want) != problems.end();
    }
    _exit(all ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(folder.c_str(), 0755);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 99) GTEST_SKIP() << "no other user to be";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
