// Malformed and hostile DOS paths: every one gets a DOS error code or works inside its drive.
#include <random>
#include <set>

#include "tests/support/dos_harness.h"

namespace dostest {
namespace {

class Hostile : public DosFixture {};

TEST_F(Hostile, RandomPathsStayInsideTheirDrives) {
  tmp.File("game/PILOT.CHR", "pilot");
  tmp.Dir("game/SUB/DEEP");
  fs::create_directory_symlink(outside, game / "OUT");
  fs::create_directory_symlink(game, game / "SUB" / "LOOP");
  Boot(Defaults());
  auto outsideBefore = Tree(outside);
  const std::string pieces[] = {"..", ".",   "\\",   "/",   "C:",   "A:",     "E:",   ":",  "*",
                                "?",  "SUB", "DEEP", "OUT", "LOOP", "PILOT",  ".CHR", "X",  "~1",
                                " ",  "+",   "\xFF", "tmp", "etc",  "passwd", "\\\\", "..."};
  const uint16_t functions[] = {0x3B00, 0x3C00, 0x3D02, 0x4100, 0x4E00};
  const std::set<int> dosCodes = {2, 3, 5, 12, 18};
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string path;
    int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) path += pieces[random() % std::size(pieces)];
    if (round % 50 == 0) path = std::string(100 + random() % 200, 'A') + path;
    uint16_t ax = functions[random() % std::size(functions)];
    Select('C');
    ChDir("C:\\");
    Call c = WithName(ax, path, 0x16);
    if (c.result == pc::InterruptResult::CriticalError) {
      EXPECT_NE(path.find("A:"), std::string::npos) << path;
      continue;
    }
    if (c.Carry()) {
      EXPECT_TRUE(dosCodes.count(c.regs.ax))
          << std::hex << ax << " " << path << " -> " << c.regs.ax;
    } else if (ax != 0x3B00 && ax != 0x4100 && ax != 0x4E00) {
      Close(c.regs.ax);
    }
  }
  EXPECT_EQ(Tree(outside), outsideBefore);
  for (const auto& entry : fs::directory_iterator(tmp.Path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "game" || name == "home" || name == "outside") << name;
  }
}

}  // namespace
}  // namespace dostest
