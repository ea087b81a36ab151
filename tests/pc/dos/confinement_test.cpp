// Host paths resolved below each drive's root handle: links inside the drive work, links and
// swaps leading outside never do, with openat2 and with the component walk alike.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "pc/drives/host_folder.h"
#include "tests/support/dos_harness.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace dostest {
namespace {

// Each case runs with openat2 and with the walk a kernel without it takes.
class Confinement : public DosFixture, public ::testing::WithParamInterface<bool> {
 protected:
  Confinement() { pc::drives::ForceComponentWalk(GetParam()); }
  ~Confinement() override { pc::drives::ForceComponentWalk(false); }
};

TEST_P(Confinement, LinksInsideTheDriveWorkAndLinksOutsideDoNot) {
  tmp.File("game/REAL/FACE.GIF", "face");
  tmp.File("game/PILOT.CHR", "pilot");
  fs::create_directory_symlink(game / "REAL", game / "ABS");       // absolute, inside
  fs::create_directory_symlink("REAL/../REAL", game / "REL");      // relative, inside
  fs::create_symlink("../PILOT.CHR", game / "REAL" / "LINK.CHR");  // a file, inside
  fs::create_directory_symlink(outside, game / "OUT");             // absolute, outside
  fs::create_directory_symlink("../outside", game / "UP");         // relative, outside
  fs::create_symlink("../outside/SECRET.TXT", game / "SECRET.TXT");
  fs::create_symlink("LOOP2", game / "LOOP1");
  fs::create_symlink("LOOP1", game / "LOOP2");
  Boot(Defaults());
  const std::pair<const char*, const char*> reads[] = {
      {"ABS\\FACE.GIF", "face"},   {"REL\\FACE.GIF", "face"},    {"ABS\\LINK.CHR", "pilot"},
      {"REAL\\LINK.CHR", "pilot"}, {"OUT\\SECRET.TXT", nullptr}, {"UP\\SECRET.TXT", nullptr},
      {"SECRET.TXT", nullptr},     {"LOOP1", nullptr},
  };
  for (auto [path, content] : reads) {
    Call c = Open(path, 0);
    if (content) {
      ASSERT_FALSE(c.Carry()) << path;
      EXPECT_EQ(ReadAll(c.regs.ax, 100), content) << path;
      Close(c.regs.ax);
    } else {
      EXPECT_TRUE(c.Carry()) << path;
    }
  }
  EXPECT_EQ(FindNames("*.*"), (std::vector<std::string>{"ABS", "PILOT.CHR", "REAL", "REL"}));
  EXPECT_FALSE(ChDir("OUT").Error() == 0);
  EXPECT_EQ(ChDir("ABS").Error(), 0);
  Call made = Create("NEW.TXT");
  ASSERT_FALSE(made.Carry());
  Close(made.regs.ax);
  EXPECT_TRUE(fs::exists(game / "REAL" / "NEW.TXT"));
  EXPECT_EQ(Tree(outside), std::vector<std::string>{"SECRET.TXT"});
}

// A drive mounted through a link: an absolute link inside it may name the drive either way.
TEST_P(Confinement, AbsoluteLinksMayNameTheDriveByItsMountedPath) {
  tmp.File("game/REAL/FACE.GIF", "face");
  fs::create_directory_symlink(game, tmp.Path() / "via");
  fs::create_symlink(tmp.Path() / "via" / "REAL" / "FACE.GIF", game / "MOUNTED.GIF");
  fs::create_symlink(tmp.Path() / "via" / ".." / "outside" / "SECRET.TXT", game / "AWAY.TXT");
  pc::DosConfig config = Defaults();
  config.mounts['C'] = (tmp.Path() / "via").string();
  config.startDir = (tmp.Path() / "via").string();
  Boot(config);
  Call c = Open("MOUNTED.GIF", 0);
  ASSERT_FALSE(c.Carry());
  EXPECT_EQ(ReadAll(c.regs.ax, 100), "face");
  Close(c.regs.ax);
  EXPECT_TRUE(Open("AWAY.TXT", 0).Carry());
}

// A folder swapped for a link to outside again and again while DOS works in it: nothing is
// ever read from or written to outside.
TEST_P(Confinement, AFolderSwappedForALinkNeverLeadsOutside) {
  tmp.File("game/SUB/FACE.GIF", "inside");
  tmp.File("outside/FACE.GIF", "outside");
  fs::create_directory_symlink(outside, game / "SWAP");
  Boot(Defaults());
  auto outsideBefore = Tree(outside);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string a = (game / "SUB").string(), b = (game / "SWAP").string();
    for (int i = 0; i < 200000 && !stop; ++i) {
      ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  });
  int opened = 0;
  for (int round = 0; round < 250; ++round) {
    for (const char* dir : {"SUB", "SWAP"}) {
      std::string d = dir;
      Call c = Open(d + "\\FACE.GIF", 2);
      if (!c.Carry()) {
        ++opened;
        EXPECT_EQ(ReadAll(c.regs.ax, 100), "inside");
        SeekTo(c.regs.ax, 0, 0);
        Write(c.regs.ax, "inside");
        Close(c.regs.ax);
      }
      Call made = Create(d + "\\NEW" + std::to_string(round % 3) + ".TXT");
      if (!made.Carry()) {
        Write(made.regs.ax, "x");
        Close(made.regs.ax);
      }
      WithName(0x4100, d + "\\NEW" + std::to_string((round + 1) % 3) + ".TXT");
      FindNames(d + "\\*.*");
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(opened, 0);
  EXPECT_EQ(Tree(outside), outsideBefore);
  EXPECT_EQ(tmp.Read("outside/FACE.GIF"), "outside");
}

INSTANTIATE_TEST_SUITE_P(Resolution, Confinement, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Walk" : "Openat2"; });

}  // namespace
}  // namespace dostest
