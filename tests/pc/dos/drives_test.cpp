// Drives, current directories and confinement of the emulated DOS.
#include <sys/stat.h>

#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class Drives : public DosFixture {};

TEST_F(Drives, DefaultTableAsTheDriveCensusSeesIt) {
  Boot(Defaults());
  EXPECT_EQ(Current(), 'C');
  // Each letter with whether selecting it sticks; function 0Eh always reports LASTDRIVE.
  const std::pair<char, bool> letters[] = {{'A', true}, {'B', true},  {'C', true},
                                           {'D', true}, {'E', false}, {'F', false}};
  for (auto [letter, ok] : letters) {
    ASSERT_EQ(Select('C').result, pc::InterruptResult::Done);
    Call c = Select(letter);
    EXPECT_EQ(c.result, pc::InterruptResult::Done) << letter;
    EXPECT_EQ(pc::Low(c.regs.ax), 5) << letter;
    EXPECT_EQ(Current(), ok ? letter : 'C') << letter;
  }
  // Selecting the empty floppy never touched it, but reading its directory does.
  Select('A');
  pc::Regs r;
  r.ax = 0x4700;
  r.dx = 0;
  r.ds = pc::kProgramSegment;
  r.si = 0x200;
  EXPECT_EQ(Int21(r).result, pc::InterruptResult::CriticalError);
}

TEST_F(Drives, StartFolderBecomesCurrentOnTheDeepestMount) {
  tmp.Dir("game/pilots/north");
  auto config = Defaults();
  config.mounts['E'] = (game / "pilots").string();
  config.startDir = (game / "pilots" / "north").string();
  Boot(config);
  EXPECT_EQ(Current(), 'E');
  EXPECT_EQ(Cwd(0), "NORTH");
  EXPECT_EQ(Cwd(3), "");  // C: stays at its root
}

TEST_F(Drives, StartOnTheDisketteAnswersToItsLetter) {
  auto floppy = tmp.Dir("floppy/PILOTS");
  auto config = Defaults();
  config.disketteDir = (tmp.Path() / "floppy").string();
  config.floppyLetter = 'B';
  config.startDir = floppy.string();
  Boot(config);
  EXPECT_EQ(Current(), 'B');
  EXPECT_EQ(Cwd(0), "PILOTS");
  EXPECT_EQ(memory.Read8(0x504), 1);
}

TEST_F(Drives, EnvironmentNamesOnlyTheInterpreter) {
  Boot(Defaults());
  EXPECT_EQ(dos->Environment("COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(dos->Environment("comspec"), "C:\\COMMAND.COM");
  EXPECT_FALSE(dos->Environment("PATH").has_value());
  auto config = Defaults();
  config.comspec = "";
  Boot(config);
  EXPECT_FALSE(dos->Environment("COMSPEC").has_value());
}

TEST_F(Drives, StartIsRefusedWithAMessage) {
  struct Case {
    const char* what;
    pc::DosConfig config;
    const char* mentions;
  };
  auto missingMount = Defaults();
  missingMount.mounts['E'] = (tmp.Path() / "nowhere").string();
  auto outsideStart = Defaults();
  outsideStart.startDir = outside.string();
  auto missingStart = Defaults();
  missingStart.startDir = (tmp.Path() / "gone").string();
  auto floppyMount = Defaults();
  floppyMount.mounts['A'] = home.string();
  auto missingDiskette = Defaults();
  missingDiskette.disketteDir = (tmp.Path() / "nodisk").string();
  Case cases[] = {
      {"missing mount", missingMount, "nowhere"},
      {"start outside every drive", outsideStart, "outside"},
      {"missing start folder", missingStart, "gone"},
      {"mount on the floppy letter", floppyMount, "A:"},
      {"missing diskette folder", missingDiskette, "nodisk"},
  };
  for (auto& c : cases) {
    pc::Dos d(memory, c.config);
    std::string message = d.Start();
    EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
  }
}

TEST_F(Drives, EachDriveKeepsItsOwnDirectory) {
  tmp.Dir("game/pics/old");
  tmp.Dir("home/docs");
  Boot(Defaults());
  EXPECT_EQ(ChDir("pics\\old").Error(), 0);
  // A drive letter in the path changes that drive's directory without making it current.
  EXPECT_EQ(ChDir("D:docs").Error(), 0);
  EXPECT_EQ(Current(), 'C');
  EXPECT_EQ(Cwd(0), "PICS\\OLD");
  EXPECT_EQ(Cwd(3), "PICS\\OLD");
  EXPECT_EQ(Cwd(4), "DOCS");
  Select('D');
  EXPECT_EQ(ChDir("..").Error(), 0);
  EXPECT_EQ(Cwd(0), "");
  EXPECT_EQ(Cwd(3), "PICS\\OLD");
  EXPECT_EQ(ChDir("C:\\pics\\.\\old\\..").Error(), 0);
  EXPECT_EQ(Cwd(3), "PICS");
  int error = 0;
  EXPECT_FALSE(Cwd(5, &error).has_value());  // E: has nothing behind it
  EXPECT_EQ(error, kInvalidDrive);
  EXPECT_FALSE(Cwd(27, &error).has_value());
  EXPECT_EQ(error, kInvalidDrive);
}

TEST_F(Drives, ChangeDirErrorsAndTheExtendedError) {
  tmp.Dir("game/pics");
  tmp.File("game/FACE.GIF");
  tmp.Dir("game/" + std::string(8, 'a') + "/" + std::string(8, 'b'));
  Boot(Defaults());
  const std::pair<std::string, int> cases[] = {
      {"NOWHERE", kPathNotFound},
      {"FACE.GIF", kPathNotFound},
      {"..", kPathNotFound},
      {"\\..\\game", kPathNotFound},
      {"pics\\\\x", kPathNotFound},
      {"E:\\", kPathNotFound},
      {"1:\\", kPathNotFound},
      {"PI*", kPathNotFound},
      {"", kPathNotFound},
      {std::string(300, 'A'), kPathNotFound},
      {"pics", 0},
      {"\\", 0},
      {"C:/pics/", 0},
      {"c:pics", 0},
  };
  for (const auto& [path, code] : cases) {
    ChDir("C:\\");
    Call c = ChDir(path);
    EXPECT_EQ(c.result, pc::InterruptResult::Done) << path;
    EXPECT_EQ(c.Error(), code) << path;
    if (code) {
      EXPECT_EQ(ExtendedError(), code) << path;
    }
  }
}

TEST_F(Drives, CurrentDirectoryNeverOutgrowsTheSixtyFourByteBuffer) {
  std::string path;
  for (int i = 0; i < 8; ++i) path += (i ? "/" : "") + std::string("DIRECTOR");
  tmp.Dir("game/" + path);
  Boot(Defaults());
  // Seven levels make 62 characters; the eighth would need 71 and is refused.
  std::string seven = path.substr(0, 7 * 9 - 1);
  for (char& c : seven) c = c == '/' ? '\\' : c;
  EXPECT_EQ(ChDir(seven).Error(), 0);
  EXPECT_EQ(ChDir("DIRECTOR").Error(), kPathNotFound);
  EXPECT_EQ(Cwd(0), seven);
}

TEST_F(Drives, NoPathReachesOutsideItsDrive) {
  tmp.Dir("game/sub");
  fs::create_directory_symlink(outside, game / "escape");
  fs::create_symlink(outside / "SECRET.TXT", game / "LEAK.TXT");
  fs::create_directory_symlink(game / "sub", game / "inner");
  Boot(Defaults());
  auto before = Tree(tmp.Path());
  const std::string paths[] = {"..\\outside\\SECRET.TXT",
                               "\\..\\outside\\SECRET.TXT",
                               "sub\\..\\..\\outside\\SECRET.TXT",
                               "escape\\SECRET.TXT",
                               "LEAK.TXT",
                               "C:..\\outside\\SECRET.TXT"};
  for (const auto& p : paths) {
    EXPECT_NE(Open(p, 0).Error(), 0) << p;
    EXPECT_NE(ChDir(p).Error(), 0) << p;
    EXPECT_NE(WithName(0x4100, p).Error(), 0) << p;
    Call created = Create(p);
    EXPECT_TRUE(created.Carry()) << p;
  }
  // Links that stay inside the drive work; those leading out are not even listed.
  EXPECT_EQ(ChDir("inner").Error(), 0);
  ChDir("\\");
  auto listed = FindNames("*.*");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "INNER"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "ESCAPE"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "LEAK.TXT"), 0);
  EXPECT_EQ(Tree(tmp.Path()), before);
  EXPECT_EQ(tmp.Read("outside/SECRET.TXT"), "secret");
}

TEST_F(Drives, SingleFloppyAnswersToTheLetterUsedWithoutAsking) {
  auto floppy = tmp.Dir("floppy");
  tmp.File("floppy/DISK.GIF");
  Boot(Defaults());
  EXPECT_EQ(memory.Read8(0x504), 0);
  // Selecting B: only names it; the drive answers as B: once B: is read.
  Select('B');
  EXPECT_EQ(memory.Read8(0x504), 0);
  EXPECT_EQ(Cwd(2).has_value(), false);  // empty drive: no answer at all
  dos->InsertDiskette(floppy.string());
  EXPECT_EQ(Cwd(2), "");
  EXPECT_EQ(memory.Read8(0x504), 1);
  // The same diskette under both letters.
  EXPECT_EQ(FindNames("A:*.GIF"), std::vector<std::string>{"DISK.GIF"});
  EXPECT_EQ(memory.Read8(0x504), 0);
  EXPECT_EQ(FindNames("B:*.GIF"), std::vector<std::string>{"DISK.GIF"});
  EXPECT_EQ(memory.Read8(0x504), 1);
  dos->EjectDiskette();
  int error = 0;
  FindAll("A:*.*", 0x16, &error);
  EXPECT_EQ(error, -1);
}

TEST_F(Drives, NotReadyCallsComeBackUntouchedAndCanBeRetried) {
  auto floppy = tmp.Dir("floppy");
  Boot(Defaults());
  Select('A');
  // Every call that needs the disk: the registers stay as they went in.
  const uint16_t calls[] = {0x3B00, 0x3C00, 0x3D00, 0x4100, 0x4E00};
  for (uint16_t ax : calls) {
    Call c = WithName(ax, "A:\\X.GIF", 0x16);
    EXPECT_EQ(c.result, pc::InterruptResult::CriticalError) << std::hex << ax;
    EXPECT_EQ(c.regs.ax, ax);
    EXPECT_FALSE(c.Carry());
  }
  dos->InsertDiskette(floppy.string());
  EXPECT_EQ(Create("A:\\X.GIF").result, pc::InterruptResult::Done);
  EXPECT_TRUE(fs::exists(floppy / "X.GIF"));
}

TEST_F(Drives, MountAndUnmountWhileRunning) {
  auto extra = tmp.Dir("extra");
  tmp.File("extra/E.TXT");
  Boot(Defaults());
  Select('E');
  EXPECT_EQ(Current(), 'C');
  dos->Mount('E', extra.string());
  Select('E');
  EXPECT_EQ(Current(), 'E');
  EXPECT_EQ(FindNames("*.*"), std::vector<std::string>{"E.TXT"});
  dos->Mount('E', "");
  int error = 0;
  EXPECT_FALSE(Cwd(5, &error).has_value());
  EXPECT_EQ(error, kInvalidDrive);
}

}  // namespace
}  // namespace dostest
