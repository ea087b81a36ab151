// The emulated command interpreter: the one COPY it understands, and nothing else.
#include "pc/dos/shell.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "tests/pc/dos/services_harness.h"

namespace dostest {
namespace {

namespace FileChannel = platform::FileChannel;

TEST(ShellCommand, ParsesOnlyACopyToNul) {
  struct Case {
    const char* tail;
    const char* source;  // nullptr: refused
    const char* destination;
  };
  const Case cases[] = {
      {"COPY JOHN_SMI.CHR JOHN_SMI.BAK >NUL", "JOHN_SMI.CHR", "JOHN_SMI.BAK"},
      {" /C copy a.chr a.bak > nul\r", "a.chr", "a.bak"},
      {"COPY \"A&B.CHR\" \"A&B.BAK\" >NUL", "A&B.CHR", "A&B.BAK"},
      {"COPY \"NAME WITH ; AND >.CHR\" X.BAK >NUL", "NAME WITH ; AND >.CHR", "X.BAK"},
      {"COPY A.CHR A.BAK", nullptr, nullptr},
      {"COPY A.CHR A.BAK >NUL & DEL A.CHR", nullptr, nullptr},
      {"COPY A.CHR A.BAK B.BAK >NUL", nullptr, nullptr},
      {"COPY A.CHR >NUL", nullptr, nullptr},
      {"COPY A.CHR A.BAK >OUT.TXT", nullptr, nullptr},
      {"COPY A.CHR A.BAK | MORE", nullptr, nullptr},
      {"COPY \"A.CHR A.BAK >NUL", nullptr, nullptr},
      {"COPY \"\" A.BAK >NUL", nullptr, nullptr},
      {"DEL A.CHR >NUL", nullptr, nullptr},
      {"COPYA.CHR A.BAK >NUL", nullptr, nullptr},
      {"/K COPY A.CHR A.BAK >NUL", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = pc::dosshell::ParseCommand(c.tail);
    if (!c.source) {
      EXPECT_FALSE(got.has_value()) << c.tail;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.tail;
    EXPECT_EQ(got->source, c.source) << c.tail;
    EXPECT_EQ(got->destination, c.destination) << c.tail;
  }
}

class Shell : public ServicesFixture {
 protected:
  Shell() {
    tmp.File("game/john_smi.chr", "pilot");
    tmp.File("game/A&B.CHR", "odd");
    tmp.Dir("game/PICS");
    OnError([] { platform::ResumeNext(); });
  }
};

TEST_F(Shell, CopiesThroughTheDosFileLayer) {
  FileChannel::RunShell("COPY JOHN_SMI.CHR JOHN_SMI.BAK >NUL");
  EXPECT_EQ(tmp.Read("game/JOHN_SMI.BAK"), "pilot");
  FileChannel::RunShell("COPY \"A&B.CHR\" \"PICS\\A&B.BAK\" >NUL");
  EXPECT_EQ(tmp.Read("game/PICS/A&B.BAK"), "odd");
  // An existing backup is overwritten.
  tmp.File("game/JOHN_SMI.BAK", "old backup, longer");
  FileChannel::RunShell("COPY \"JOHN_SMI.CHR\" \"JOHN_SMI.BAK\" >NUL");
  EXPECT_EQ(tmp.Read("game/JOHN_SMI.BAK"), "pilot");
  EXPECT_TRUE(CurrentTrap().numbers.empty());
}

// The interpreter's exit code, as function 4Dh gives it.
int ExitCode() {
  platform::RegisterBlock in, out;
  in.ax = 0x4D00;
  int number = 0x21;
  platform::SoftwareInterrupt(number, in, out);
  return out.ax & 0xFF;
}

TEST_F(Shell, ExitCodeTellsSuccessFromFailure) {
  FileChannel::RunShell("COPY JOHN_SMI.CHR JOHN_SMI.BAK >NUL");
  EXPECT_EQ(ExitCode(), 0);
  FileChannel::RunShell("COPY NONE.CHR NONE.BAK >NUL");
  EXPECT_EQ(ExitCode(), 1);
  FileChannel::RunShell("ECHO hello");
  EXPECT_EQ(ExitCode(), 1);
}

TEST_F(Shell, RefusedOrFailingCommandsChangeNothing) {
  const char* commands[] = {
      "DEL JOHN_SMI.CHR",
      "COPY JOHN_SMI.CHR JOHN_SMI.BAK",
      "COPY JOHN_SMI.CHR JOHN_SMI.BAK >NUL & DEL JOHN_SMI.CHR",
      "COPY NONE.CHR NONE.BAK >NUL",
      "COPY JOHN_SMI.CHR john_smi.chr >NUL",
      "COPY JOHN_SMI.CHR PICS >NUL",
      "COPY JOHN_SMI.CHR NOWHERE\\X.BAK >NUL",
      "COPY ..\\outside\\SECRET.TXT STOLEN.TXT >NUL",
      "COPY JOHN_SMI.CHR ..\\outside\\PLANTED.TXT >NUL",
      "COPY JOHN_SMI.CHR \"A+B.BAK\" >NUL",
      "COPY JOHN_SMI.CHR /tmp/x >NUL",
  };
  auto before = Tree(tmp.Path());
  for (const char* command : commands) {
    FileChannel::RunShell(command);
    EXPECT_EQ(Tree(tmp.Path()), before) << command;
  }
  EXPECT_EQ(tmp.Read("game/john_smi.chr"), "pilot");
  EXPECT_EQ(tmp.Read("outside/SECRET.TXT"), "secret");
  EXPECT_TRUE(CurrentTrap().numbers.empty());
}

TEST_F(Shell, NotReadyDuringTheCopyIsRetried) {
  int calls = 0;
  OnError([&] {
    if (++calls == 1) machine->Disk().InsertDiskette(floppy.string());
    platform::Retry();
  });
  platform::Step([] { FileChannel::RunShell("COPY JOHN_SMI.CHR A:\\JOHN_SMI.BAK >NUL"); });
  EXPECT_EQ(CurrentTrap().numbers, std::vector<int>{71});
  EXPECT_EQ(tmp.Read("floppy/JOHN_SMI.BAK"), "pilot");
}

}  // namespace
}  // namespace dostest
