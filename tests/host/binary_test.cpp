// Runs of the real korvan binary: the title screen from a script with its dump, and the exit
// statuses of bad options, bad scripts, time-outs and used-up scripts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using Result = testsupport::RunResult;

Result Korvan(const TempDir& dir, std::vector<std::string> args) {
  setenv("KORVAN_BINARY", KORVAN_BINARY, 0);  // ctest sets it; a direct run takes the build's
  return testsupport::RunKorvan(dir.Path(), std::move(args));
}

Result Headless(const TempDir& dir, const std::string& script, std::vector<std::string> more = {}) {
  setenv("KORVAN_BINARY", KORVAN_BINARY, 0);
  return testsupport::RunHeadless(dir.Path(), script, std::move(more));
}

std::string Padded(const std::string& row) {
  return row + std::string(80 - row.size(), ' ') + "\n";
}

TEST(KorvanBinary, TitleScreenFromAScriptWithItsDump) {
  TempDir dir;
  // The script ends at the title screen, so the run stops there waiting for its key.
  const Result r = Headless(dir, "# the title screen\nawait Press any key\n");
  EXPECT_EQ(r.status, 3) << r.errors;
  const std::string dump = ReadFile(dir.Path() / "screen.txt");
  std::string text, attributes;
  const std::vector<std::string> title = {
      "KORVAN",
      "Written by the KORVAN team",
      "Picture conversion routines: with thanks to the designers of the GIF87a format",
      "Window kit: with thanks to the contributors of the KORVAN window kit",
      "",
      "Press any key to continue...",
  };
  for (int row = 0; row < 25; ++row) {
    text += Padded(row < static_cast<int>(title.size()) ? title[row] : "");
    std::string line;
    for (int column = 0; column < 80; ++column) line += "07";
    attributes += line + "\n";
  }
  EXPECT_EQ(dump, text + "\n" + attributes);
}

TEST(KorvanBinary, TheWrongAdapterEndsWithItsMessageAndStatusOne) {
  for (const char* adapter : {"mono", "cga", "mcga"}) {
    TempDir dir;
    const Result r = Headless(dir, "", {"--adapter", adapter});
    EXPECT_EQ(r.status, 1) << adapter << r.errors;
    const std::string dump = ReadFile(dir.Path() / "screen.txt");
    EXPECT_EQ(
        dump.substr(0, 81 * 3),
        Padded("") + Padded("Sorry, this program requires a VGA or better monitor.") + Padded(""))
        << adapter;
  }
}

TEST(KorvanBinary, AUsedUpScriptOrAnAwaitNotMetEndsWithStatusThree) {
  TempDir used;
  Result r = Headless(used, "await KORVAN\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.errors.find("script is used up"), std::string::npos) << r.errors;
  // The dump is written however the run ends.
  EXPECT_EQ(ReadFile(used.Path() / "screen.txt").substr(0, 6), "KORVAN");

  TempDir never;
  r = Headless(never, "\nawait Nothing like this\nkey Enter\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.errors.find("script line 2"), std::string::npos) << r.errors;
}

TEST(KorvanBinary, BadOptionsAndScriptsEndWithStatusTwoBeforeTheRun) {
  TempDir dir;
  Result r = Headless(dir, "key Enter\nkey Enter 2 3\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("line 2: key wants NAME [COUNT]"), std::string::npos) << r.errors;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "screen.txt"));

  r = Korvan(dir, {"--no-such-option"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("unknown option '--no-such-option'"), std::string::npos);

  r = Korvan(dir, {"--headless", "--keys", "missing.keys"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("missing.keys"), std::string::npos);

  // A drive on a folder that does not exist is refused by the machine before the run.
  r = Headless(dir, "key Enter\n", {"--mount", "F=no/such/folder"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("no/such/folder"), std::string::npos) << r.errors;

  // The terminal asked for where there is none (the output goes to a file here).
  r = Korvan(dir, {"--terminal"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("cannot run in the terminal"), std::string::npos) << r.errors;

  EXPECT_EQ(Korvan(dir, {"--help"}).status, 0);
}

TEST(KorvanBinary, EveryPathAndEveryBadLineIsFoundBeforeTheRun) {
  TempDir dir;
  // An unwritable dump is found before the program runs, so nothing in C: changes.
  Result r = Headless(dir, "await KORVAN\n", {"--dump-screen", "/no/such/folder/screen.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("the screen dump /no/such/folder/screen.txt cannot be written"),
            std::string::npos)
      << r.errors;
  r = Headless(dir, "key Enter\n", {"--mount", "E=/etc/passwd"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("drive E: /etc/passwd is not a folder"), std::string::npos) << r.errors;
  // Every bad line, each with its number.
  r = Headless(dir, "fly\nkey enter\nkey Hyper\n\f\ndiskette /nonexistent\n");
  EXPECT_EQ(r.status, 2);
  for (const char* line :
       {"run.keys: line 1: unknown command 'fly'", "run.keys: line 3: unknown key name 'Hyper'",
        "run.keys: line 5: the diskette folder /nonexistent does not exist"}) {
    EXPECT_NE(r.errors.find(line), std::string::npos) << line << "\n" << r.errors;
  }
  EXPECT_EQ(r.errors.find("line 2"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("line 4"), std::string::npos) << r.errors;
  // An endless script is refused at 1 MiB.
  r = Korvan(dir, {"--keys", "/dev/zero"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("longer than 1 MiB"), std::string::npos) << r.errors;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "screen.txt"));
}

}  // namespace
