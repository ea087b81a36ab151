// What korvan writes for the user besides the pilot (the screen dump and its picture, show's
// contact sheet), on a disk that fills up: the old files stay whole, and the error names the
// file and the reason.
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

}  // namespace
