// Replacing a user's file whole: the new bytes or the old ones, never a part, never a working
// copy left behind, and the file's kind and permissions kept.
#include "host/core/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

mode_t Permissions(const fs::path& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, NewAndReplacedFilesHoldTheBytesWithTheirPermissions) {
  testsupport::TempDir dir;
  const mode_t umaskWas = umask(022);
  const fs::path made = dir.Path() / "new.txt", kept = dir.Path() / "old.txt";
  EXPECT_EQ(host::ReplaceFile(made.string(), "fresh"), "");
  testsupport::WriteFile(kept, std::string(5000, 'o'));
  chmod(kept.c_str(), 0640);
  EXPECT_EQ(host::ReplaceFile(kept.string(), "short"), "");
  umask(umaskWas);
  EXPECT_EQ(testsupport::ReadFile(made), "fresh");
  EXPECT_EQ(Permissions(made), 0644u) << "a new file as the umask has it";
  EXPECT_EQ(testsupport::ReadFile(kept), "short") << "replaced, not written over in place";
  EXPECT_EQ(Permissions(kept), 0640u);
  EXPECT_EQ(testsupport::Names(dir.Path()), (std::set<std::string>{"new.txt", "old.txt"}));
}

TEST(ReplaceFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  testsupport::TempDir dir;
  fs::create_directory(dir.Path() / "real");
  testsupport::WriteFile(dir.Path() / "real" / "dump.txt", "old");
  fs::create_symlink("real/dump.txt", dir.Path() / "link.txt");
  EXPECT_EQ(host::ReplaceFile((dir.Path() / "link.txt").string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.Path() / "link.txt")));
  EXPECT_EQ(testsupport::ReadFile(dir.Path() / "real" / "dump.txt"), "new");
  EXPECT_EQ(testsupport::Names(dir.Path() / "real"), (std::set<std::string>{"dump.txt"}));
}

TEST(ReplaceFile, AFullDiskLeavesTheOldFileWholeAndNoWorkingCopy) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "record.keys";
  const std::string old(3000, 'o');
  testsupport::WriteFile(file, old);
  std::string reason;
  {
    testsupport::FullDisk full(1000);
    reason = host::ReplaceFile(file.string(), std::string(8000, 'n'));
  }
  EXPECT_EQ(reason, "File too large");
  EXPECT_EQ(testsupport::ReadFile(file), old);
  EXPECT_EQ(testsupport::Names(dir.Path()), (std::set<std::string>{"record.keys"}));
}

TEST(ReplaceFile, PipesAndDescriptorsAreWrittenStraightAndWhatCannotBeWrittenSaysWhy) {
  testsupport::TempDir dir;
  const fs::path pipe = dir.Path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open for reading and writing, so that writing to it does not wait for a reader.
  const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(host::ReplaceFile(pipe.string(), "through"), "");
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));

  // A file named by a descriptor (as by --dump-screen /dev/stdout > file): the one the
  // descriptor holds gets the bytes.
  testsupport::WriteFile(dir.Path() / "out.txt", "old");
  const int held = open((dir.Path() / "out.txt").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  EXPECT_EQ(host::ReplaceFile("/proc/self/fd/" + std::to_string(held), "new"), "");
  char seen[8] = {};
  EXPECT_EQ(pread(held, seen, sizeof seen, 0), 3);
  EXPECT_STREQ(seen, "new");
  close(held);
  fs::remove(dir.Path() / "out.txt");

  fs::create_directory(dir.Path() / "folder");
  struct Case {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir.Path() / "folder", "Is a directory"},
      {dir.Path() / "none" / "file.txt", "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ReplaceFile(c.path.string(), "x"), c.reason) << c.path;
  }
  EXPECT_EQ(testsupport::Names(dir.Path()), (std::set<std::string>{"folder", "pipe"}));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

}  // namespace
