// The drive's folder at the start and end of a run: which files the page offers as downloads.
#include "host/web/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using host::web::ChangedFiles;
using host::web::TakeSnapshot;

TEST(WebFiles, TheFilesARunWroteOrMadeAreOffered) {
  testsupport::TempDir dir;
  const fs::path& c = dir.Path();
  fs::create_directory(c / "PICS");
  testsupport::WriteFile(c / "ACE.CHR", std::string(3000, 'a'));
  testsupport::WriteFile(c / "BOB.CHR", "bob");
  testsupport::WriteFile(c / "PICS" / "PILOT.GIF", "GIF87a");
  testsupport::WriteFile(c / "EMPTY.TXT", "");
  const auto before = TakeSnapshot(c);
  ASSERT_EQ(before.size(), 4u);

  std::string changed(3000, 'a');
  changed[2999] = 'b';  // one byte at the end, same length
  testsupport::WriteFile(c / "ACE.CHR", changed);
  testsupport::WriteFile(c / "ACE.BAK", std::string(3000, 'a'));
  testsupport::WriteFile(c / "BOB.CHR", "bob");  // written again, the same bytes
  fs::remove(c / "EMPTY.TXT");                   // gone: nothing to offer
  testsupport::WriteFile(c / "PICS" / "NEW.GIF", "GIF87a");
  EXPECT_EQ(ChangedFiles(before, TakeSnapshot(c)),
            (std::vector<std::string>{"ACE.BAK", "ACE.CHR", "PICS/NEW.GIF"}));
  EXPECT_TRUE(ChangedFiles(before, before).empty());
}

TEST(WebFiles, TheDemoFolderBecomesTheDriveWhole) {
  testsupport::TempDir dir;
  fs::create_directories(dir.Path() / "demo" / "PICS");
  testsupport::WriteFile(dir.Path() / "demo" / "ACE.CHR", "pilot");
  testsupport::WriteFile(dir.Path() / "demo" / "PICS" / "PILOT.GIF", "GIF87a");
  const auto demo = TakeSnapshot(dir.Path() / "demo");
  // The drive's folder is made before it is known whether the user's folder fills it.
  fs::create_directory(dir.Path() / "c");
  host::web::MoveTree(dir.Path() / "demo", dir.Path() / "c");
  EXPECT_EQ(TakeSnapshot(dir.Path() / "c"), demo);
  EXPECT_EQ(demo.size(), 2u);
  EXPECT_FALSE(fs::exists(dir.Path() / "demo"));
}

TEST(WebFiles, AFolderWithFilesIsNotMovedOnto) {
  testsupport::TempDir dir;
  fs::create_directories(dir.Path() / "demo");
  testsupport::WriteFile(dir.Path() / "demo" / "ACE.CHR", "pilot");
  fs::create_directory(dir.Path() / "c");
  testsupport::WriteFile(dir.Path() / "c" / "OWN.CHR", "own");
  EXPECT_THROW(host::web::MoveTree(dir.Path() / "demo", dir.Path() / "c"), std::system_error);
  EXPECT_EQ(TakeSnapshot(dir.Path() / "c").size(), 1u) << "the folder's own file is kept";
}

TEST(WebFiles, AnOpenFolderIsToldByItsPath) {
  testsupport::TempDir dir;
  fs::create_directory(dir.Path() / "PICS");
  const int fd = ::open((dir.Path() / "PICS").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host::web::FolderPath(fd), fs::canonical(dir.Path() / "PICS").string());
  ::close(fd);
  EXPECT_EQ(host::web::FolderPath(fd), "") << "a closed handle";
}

}  // namespace
