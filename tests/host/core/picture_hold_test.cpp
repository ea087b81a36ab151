// The picture hold: how long the last graphics frame stays when the program leaves the mode.
#include "host/core/picture_hold.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

pc::VideoState Screen(uint8_t mode, uint64_t generation) {
  pc::VideoState v;
  v.mode = mode;
  v.generation = generation;
  return v;
}

TEST(PictureHold, TheLastGraphicsFrameCountsFromWhenItWasFirstShown) {
  struct Shown {
    uint8_t mode;
    uint64_t generation;
    double at;
  };
  struct Case {
    const char* what;
    std::vector<Shown> shown;
    double leaveAt;
    double remaining;
  };
  const Case cases[] = {
      {"a frame shown just now stays 2 s", {{0x13, 5, 10.0}}, 10.0, 2.0},
      {"part of it has passed", {{0x13, 5, 10.0}}, 10.5, 1.5},
      {"shown again unchanged: still counted from the first time",
       {{0x13, 5, 10.0}, {0x13, 5, 11.0}},
       11.0,
       1.0},
      {"a change starts the count again", {{0x13, 5, 10.0}, {0x13, 6, 11.0}}, 11.0, 2.0},
      {"seen long enough: no hold", {{0x13, 5, 10.0}}, 13.0, 0.0},
      {"a text screen is never held", {{0x03, 5, 10.0}}, 10.0, 0.0},
      {"graphics again after text counts anew",
       {{0x13, 5, 1.0}, {0x03, 6, 2.0}, {0x13, 6, 9.0}},
       10.0,
       1.0},
      {"nothing shown yet", {}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    host::PictureHold hold;
    for (const Shown& s : c.shown) hold.Shown(Screen(s.mode, s.generation), s.at);
    EXPECT_DOUBLE_EQ(hold.Remaining(c.leaveAt), c.remaining) << c.what;
  }
}

TEST(PictureHold, OnlyLeavingTheGraphicsModeHolds) {
  EXPECT_TRUE(host::PictureHold::LeavesGraphics(Screen(0x13, 0), 0x03));
  EXPECT_TRUE(host::PictureHold::LeavesGraphics(Screen(0x13, 0), 0x83));
  EXPECT_FALSE(host::PictureHold::LeavesGraphics(Screen(0x13, 0), 0x13));
  EXPECT_FALSE(host::PictureHold::LeavesGraphics(Screen(0x13, 0), 0x93));
  EXPECT_FALSE(host::PictureHold::LeavesGraphics(Screen(0x03, 0), 0x13));
  EXPECT_FALSE(host::PictureHold::LeavesGraphics(Screen(0x03, 0), 0x03));
}

// The hold's loop with a clock of its own: waits add to it, a key may end the wait.
struct FakeFront {
  double clock = 0;
  std::vector<double> waits;
  int shows = 0;
  int keyOnWait = -1;  // the wait (0-based) that a key ends halfway
  bool Run(host::PictureHold& hold) {
    return hold.Run([this] { return clock; },
                    [&] {
                      ++shows;
                      hold.Shown(Screen(0x13, 1), clock);
                    },
                    [this](double seconds) {
                      waits.push_back(seconds);
                      if (static_cast<int>(waits.size()) - 1 == keyOnWait) {
                        clock += seconds / 2;
                        return true;
                      }
                      clock += seconds;
                      return false;
                    });
  }
};

TEST(PictureHold, RunKeepsTheFrameUntilItWasSeenOrAKeyCame) {
  {
    host::PictureHold hold;
    FakeFront front;
    EXPECT_FALSE(front.Run(hold));
    EXPECT_EQ(front.waits, std::vector<double>{2.0}) << "a frame not yet shown gets all 2 s";
    EXPECT_GE(front.shows, 1);
    EXPECT_DOUBLE_EQ(front.clock, 2.0);
  }
  {
    host::PictureHold hold;
    FakeFront front;
    hold.Shown(Screen(0x13, 1), 0.0);
    front.clock = 1.25;
    EXPECT_FALSE(front.Run(hold));
    EXPECT_EQ(front.waits, std::vector<double>{0.75});
  }
  {
    host::PictureHold hold;
    FakeFront front;
    front.keyOnWait = 0;
    EXPECT_TRUE(front.Run(hold)) << "a key ends the hold";
    EXPECT_DOUBLE_EQ(front.clock, 1.0);
  }
  {
    host::PictureHold hold(false);  // --fast
    FakeFront front;
    EXPECT_FALSE(front.Run(hold));
    EXPECT_TRUE(front.waits.empty());
    EXPECT_EQ(front.shows, 0);
  }
}

}  // namespace
