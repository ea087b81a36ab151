// The input pacer and the wake planner every front end runs on, on virtual time: quick clicks
// and double clicks reach a program as it looks, keys held down stop when let go, the key help
// takes its keys, and rests end when the program or the screen needs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/pacing/pacer.h"
#include "host/pacing/planner.h"
#include "host/pacing/sink.h"
#include "kit/kit.h"
#include "tests/support/support.h"

namespace {

using host::pacing::InputPacer;
using host::pacing::KeyUse;

constexpr double kTick = 1.0 / pc::kTicksPerSecond;
constexpr double kStep = 0.005;  // how often the program polls while it waits

class Pacer : public testing::Test {
 protected:
  // INT 33h function 3: the buttons held down, as a program looks at them.
  int Status() {
    pc::Regs r;
    r.ax = 3;
    machine.Interrupt(0x33, r);
    return r.bx;
  }
  // INT 33h function 5: the left button's presses since the last call, taken.
  int TakePresses() {
    pc::Regs r;
    r.ax = 5;
    r.bx = 0;
    machine.Interrupt(0x33, r);
    return r.bx;
  }
  // The program polls every kStep until `until`, looking at the status each time when `looks`.
  void Run(double until, bool looks) {
    for (; now < until; now += kStep) {
      pacer.Deliver(machine, sink, now);
      if (looks) seen.push_back(Status());
    }
  }
  std::string Keys() {
    std::string out;
    while (auto k = machine.Keys().Pop()) out += static_cast<char>(k->ch);
    return out;
  }
  // The distinct states a program that looks each time saw, in order.
  std::vector<int> Changes() const {
    std::vector<int> out;
    for (int s : seen) {
      if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
  }

  testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
  pc::Pc machine{front, pc::Options{}};
  host::pacing::DirectSink sink;
  InputPacer pacer;
  double now = 1;
  std::vector<int> seen{0};
};

TEST_F(Pacer, AQuickClickIsSeenDownBeforeItsRelease) {
  struct Case {
    const char* what;
    bool looks;    // the program asks for the status as it polls
    double after;  // seconds after the click
    int buttons;   // held down then
  };
  const std::vector<Case> cases = {
      {"a program that looks gets the release as soon as it saw the press", true, 0.05, 0},
      {"one that does not look still has the button down just before the limit", false,
       host::pacing::kPressSeenLimit - kStep, 1},
      {"and gets the release at the limit", false, host::pacing::kPressSeenLimit + 3 * kStep, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double start = now;
    pacer.Press(0);
    pacer.Release(0);
    Run(start + c.after, c.looks);
    EXPECT_EQ(machine.Mouse().State().buttons, c.buttons);
    Run(start + 2, c.looks);  // settled for the next case
  }
}

TEST_F(Pacer, ClicksArrivingTogetherAreSeenOneChangeAtATime) {
  // A double click, then a right click during a left drag, all read at once.
  for (int i = 0; i < 2; ++i) {
    pacer.Press(0);
    pacer.Release(0);
  }
  pacer.Press(0);
  pacer.Press(1);
  pacer.Release(1);
  pacer.Release(0);
  pacer.Release(0);  // a release of a button already up is no change
  Run(now + 1, true);
  EXPECT_EQ(Changes(), (std::vector<int>{0, 1, 0, 1, 0, 1, 3, 1, 0}));
  EXPECT_EQ(machine.Mouse().State().pressCount[0], 3);
}

TEST_F(Pacer, ADoubleClickWithinTheKitsWaitIsOneAndAfterItTwoClicks) {
  // The kit takes a press, waits kSecondPressTicks without looking, then takes the presses
  // again: a double click when a second one came meanwhile.
  const double wait = kit::kSecondPressTicks * kTick;
  struct Case {
    double second;  // when the user pressed again, after the first press
    bool doubled;
  };
  for (const Case c : {Case{0.08, true}, Case{wait - 0.04, true}, Case{wait + 0.02, false}}) {
    SCOPED_TRACE(c.second);
    const double start = now;
    pacer.Press(0);
    pacer.Release(0);
    pacer.Deliver(machine, sink, now);
    ASSERT_EQ(TakePresses(), 1);
    Run(start + c.second, false);
    pacer.Press(0);
    pacer.Release(0);
    Run(start + wait, false);
    EXPECT_EQ(TakePresses() > 0, c.doubled);
    Run(start + 1, true);
    TakePresses();
  }
}

TEST_F(Pacer, KeysHeldDownStopWhenLetGoAndTypedKeysAllArrive) {
  struct Case {
    bool repeat;
    size_t arrive;
  };
  for (const Case c : {Case{true, pc::kKeyboardCapacity}, Case{false, 20}}) {
    SCOPED_TRACE(c.repeat ? "held down" : "typed");
    for (int i = 0; i < 20; ++i) pacer.Key({static_cast<uint8_t>('a' + i), 0}, c.repeat);
    std::string got;
    for (int look = 0; look < 3; ++look) {
      pacer.Deliver(machine, sink, now += kStep);
      got += Keys();
    }
    EXPECT_EQ(got.size(), c.arrive);
    EXPECT_EQ(got, std::string("abcdefghijklmnopqrst").substr(0, c.arrive)) << "in order";
  }
}

TEST_F(Pacer, KeysPassAClickTheProgramHasNotLookedAt) {
  pacer.Press(0);
  pacer.Release(0);
  pacer.Key({'x', 0});
  pacer.Deliver(machine, sink, now);
  EXPECT_EQ(Keys(), "x");
  EXPECT_EQ(machine.Mouse().State().buttons, 1) << "the release still waits";
}

TEST_F(Pacer, TheKeyHelpTakesTheKeysThatOpenAndCloseIt) {
  const pc::Keystroke f1{0, host::pacing::kHelpScan};
  EXPECT_EQ(pacer.Key({'a', 0}), KeyUse::Program);
  EXPECT_EQ(pacer.Key(f1), KeyUse::HelpOpened);
  EXPECT_TRUE(pacer.HelpShown());
  EXPECT_EQ(pacer.Key({'b', 0}), KeyUse::HelpClosed);
  EXPECT_EQ(pacer.Key(f1), KeyUse::HelpOpened);
  EXPECT_EQ(pacer.Key(f1), KeyUse::HelpClosed) << "F1 closes it as well";
  EXPECT_EQ(pacer.Key({'c', 0}), KeyUse::Program);
  pacer.Deliver(machine, sink, now);
  EXPECT_EQ(Keys(), "ac");
}

TEST_F(Pacer, WithoutAMouseDriverTheMouseIsDropped) {
  pc::Options options;
  options.mouse = false;
  pc::Pc bare(front, options);
  pacer.Move(100, 50);
  pacer.Press(0);
  pacer.Key({'k', 0});
  EXPECT_TRUE(pacer.Deliver(bare, sink, now));
  EXPECT_FALSE(pacer.Pending());
  EXPECT_EQ(bare.Mouse().State().pressCount[0], 0);
}

TEST(WakePlanner, WaitingMeansBackSoonWithNothingDrawn) {
  host::pacing::WakePlanner planner;
  EXPECT_FALSE(planner.Waiting(1.0, 7, pc::PollKind::Keyboard)) << "the first poll";
  planner.Returned(1.0);
  EXPECT_TRUE(planner.Waiting(1.001, 7, pc::PollKind::Keyboard));
  planner.Returned(1.001);
  EXPECT_FALSE(planner.Waiting(1.002, 8, pc::PollKind::Keyboard)) << "it drew";
  planner.Returned(1.002);
  EXPECT_FALSE(planner.Waiting(1.002 + host::pacing::kWaitingGap, 8, pc::PollKind::Keyboard))
      << "it was busy elsewhere";
}

TEST(WakePlanner, ARestEndsAtWhatTheProgramOrTheScreenNeedsFirst) {
  const double now = 10 * kTick + 0.01;
  const double tick = 11 * kTick + host::pacing::kTickMargin;
  struct Case {
    const char* what;
    bool readsTimer;
    pc::PollKind kind;
    std::optional<double> screen, input;
    double until;
  };
  const std::vector<Case> cases = {
      {"waiting for input only",
       false,
       pc::PollKind::Keyboard,
       {},
       {},
       now + host::pacing::kLongestRest},
      {"a blink due", false, pc::PollKind::Keyboard, now + 0.2, {}, now + 0.2},
      {"reading the timer: the next tick", true, pc::PollKind::Keyboard, {}, {}, tick},
      {"the screen waits for that tick", true, pc::PollKind::Keyboard, now + 0.001, {}, tick},
      {"a pause", false, pc::PollKind::Pause, {}, {}, tick},
      {"held input comes first", true, pc::PollKind::Mouse, now + 0.001, now + 0.002, now + 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::pacing::WakePlanner planner;
    if (c.readsTimer) planner.Waiting(now, 0, pc::PollKind::Timer);
    planner.Waiting(now, 0, c.kind);
    EXPECT_DOUBLE_EQ(planner.RestUntil(now, c.kind, c.screen, c.input), c.until);
    EXPECT_DOUBLE_EQ(planner.RestUntil(now, pc::PollKind::Keyboard, {}, {}),
                     now + host::pacing::kLongestRest)
        << "the timer counts again only when read again";
  }
}

// A front end whose user stopped the run: the clock jumps as the planner says.
class Stopped : public pc::Host {
 public:
  double Seconds() override { return now; }
  void Poll(pc::Pc&, pc::PollKind kind) override { now += host::pacing::CutShort(kind, 130); }
  void Tone(int, double) override {}
  double now = 0;
};

TEST(WakePlanner, AStopLetsAPauseRunOutAndEndsAnyOtherWait) {
  Stopped front;
  pc::Pc machine(front, pc::Options{});
  // The program's pause of three seconds, as it waits after its last message.
  const double end = front.Seconds() + 3;
  int polls = 0;
  while (front.Seconds() < end) {
    front.Poll(machine, pc::PollKind::Pause);
    ++polls;
  }
  EXPECT_EQ(polls, 1);
  try {
    front.Poll(machine, pc::PollKind::Keyboard);
    FAIL() << "a wait for a key goes on after a stop";
  } catch (const host::Stop& stop) {
    EXPECT_EQ(stop.status, 130);
  }
}

TEST(FrameClock, AFrameWaitsAnIntervalOrTwiceTheTimeTheLastOneTook) {
  host::pacing::FrameClock frames;
  EXPECT_TRUE(frames.Due(0));
  frames.Drawn(1.0, 1.001);
  EXPECT_FALSE(frames.Due(1.001 + host::pacing::kFrameInterval - 1e-6));
  EXPECT_TRUE(frames.Due(1.001 + host::pacing::kFrameInterval));
  frames.Drawn(2.0, 2.05, 1.0 / 30);
  EXPECT_DOUBLE_EQ(frames.Next(), 2.15);
  frames.Now();
  EXPECT_TRUE(frames.Due(2.06));
}

}  // namespace
