// Where screenshots go: --capture-dir, else the XDG pictures folder, else ~/Pictures.
#include "host/window/capture_folder.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

TEST(CaptureFolder, TheOptionThenTheXdgPicturesFolderThenPictures) {
  struct Case {
    const char* what;
    std::string given;
    std::string userDirs;  // the user-dirs.dirs file, empty for none
    std::string expected;  // below the test's home; "/..." for an absolute path
  };
  const Case cases[] = {
      {"the option wins", "/tmp/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/tmp/shots"},
      {"the XDG entry", "", "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder/korvan"},
      {"an absolute XDG entry", "", "XDG_PICTURES_DIR=\"/data/pics\"\n", "/data/pics/korvan"},
      {"no file", "", "", "Pictures/korvan"},
      {"an entry of $HOME alone means none", "", "XDG_PICTURES_DIR=\"$HOME/\"\n",
       "Pictures/korvan"},
      {"other entries only", "", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "Pictures/korvan"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir home;
    if (!c.userDirs.empty())
      testsupport::WriteFile(home.Path() / ".config/user-dirs.dirs", c.userDirs);
    const std::filesystem::path expected =
        c.expected.starts_with("/") ? std::filesystem::path(c.expected) : home.Path() / c.expected;
    EXPECT_EQ(host::CaptureFolder(c.given, home.Path().string(), ""), expected) << c.what;
  }
}

TEST(CaptureFolder, NewFilesNeverOverwriteAndTheFolderIsMade) {
  testsupport::TempDir dir;
  const auto folder = dir.Path() / "a" / "b";
  const auto first = host::NewCaptureFile(folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(first.parent_path(), folder);
  EXPECT_EQ(first.extension(), ".png");
  testsupport::WriteFile(first, "x");
  const auto second = host::NewCaptureFile(folder);
  EXPECT_NE(second, first);
}

}  // namespace
