// The disk-not-ready handler: its window, RETRY running the step again, IGNORE skipping it,
// IGNORE only where allowed, other keys doing nothing, other errors left untrapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

constexpr int kDiskNotReady = 71;

class NotReadyTest : public KitTest {
 protected:
  NotReadyTest() {
    Start();
    at_ = host.now;
    platform::SetErrorHandler(app::DiskNotReadyHandler);
    dialog::Shared.NotReadyDrive = "a";
  }
  ~NotReadyTest() override { platform::SetErrorHandler(nullptr); }

  // Keys typed one after another from a little after now. A pressed button stays down for
  // 4 ticks and keys typed meanwhile are thrown away, so the next key waits a while.
  // Returns when the last key comes.
  double Type(const std::vector<std::string>& keys) {
    double last = at_;
    for (const std::string& k : keys) {
      at_ += 0.05;
      last = at_;
      host.KeyAt(at_, KeyNamed(k));
      if (k == "Enter") at_ += 0.5;
    }
    return last;
  }
  // A step of the program that fails with `failures` errors before it gets through.
  void RunStep(int errorNumber, int failures) {
    platform::Step([&] {
      ++attempts;
      if (attempts <= failures) platform::RaiseError(errorNumber);
      finished = true;
    });
  }

  double at_ = 0;
  int attempts = 0;
  bool finished = false;
};

TEST_F(NotReadyTest, WindowNamesTheDriveWithRetryAndIgnore) {
  dialog::Shared.IgnoreAllowed = 1;
  std::string window;
  int frameAttr = 0, labelAttr = 0;
  host.At(at_ + 0.02, [&](pc::Pc&) {
    window = Text(16, 1, 24, 33);
    frameAttr = Attr(16, 1);
    labelAttr = Attr(20, 6);
  });
  Type({"Tab", "Enter"});
  RunStep(kDiskNotReady, 1);
  EXPECT_TRUE(SameScreen(R"(┌─────────────────────────────┐  
│                             │  
│   DRIVE A: NOT READY!       │  
│                             │  
│    RETRY ▄        IGNORE ▄  │  
│    ▀▀▀▀▀▀▀        ▀▀▀▀▀▀▀▀  │  
│                             │  
└─────────────────────────────┘  
                                 
)",
                         window));
  // Red window, white frame, cyan buttons with white labels.
  EXPECT_EQ(frameAttr, 4 * 16 + 15);
  EXPECT_EQ(labelAttr, 3 * 16 + 15);
  EXPECT_EQ(kit::WindowCount, 0);  // closed again after the choice
}

struct ChoiceCase {
  const char* name;
  int ignoreAllowed;
  int failures;  // how often the step fails before it gets through
  std::vector<std::string> keys;
  int attempts;
  bool finished;
};

TEST_F(NotReadyTest, ButtonsRetryOrSkipTheFailingStep) {
  const std::vector<ChoiceCase> cases = {
      {"RETRY runs the step again", 1, 1, {"Tab", "Enter"}, 2, true},
      {"IGNORE goes on after the step", 1, 1, {"Tab", "Tab", "Enter"}, 1, false},
      {"a new failure shows the window again",
       1,
       2,
       {"Tab", "Enter", "Tab", "Tab", "Enter"},
       2,
       false},
      {"Esc, other keys and Enter without a focus do nothing",
       1,
       1,
       {"Esc", "x", "Enter", "CtrlPgUp", "Down", "Enter"},
       2,
       true},
      {"Esc with RETRY focused does nothing", 1, 1, {"Tab", "Esc", "Tab", "Enter"}, 1, false},
      {"without IGNORE the focus only finds RETRY", 0, 1, {"Tab", "Tab", "Tab", "Enter"}, 2, true},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    attempts = 0;
    finished = false;
    dialog::Shared.IgnoreAllowed = c.ignoreAllowed;
    const double lastKey = Type(c.keys);
    RunStep(kDiskNotReady, c.failures);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(finished, c.finished);
    EXPECT_GE(host.now, lastKey);  // only the last key ended the wait
    EXPECT_EQ(kit::WindowCount, 0);
    at_ = host.now;
  }
}

TEST_F(NotReadyTest, WithoutIgnoreOnlyRetryIsShown) {
  dialog::Shared.IgnoreAllowed = 0;
  std::string buttons;
  host.At(at_ + 0.02, [&](pc::Pc&) { buttons = Row(20, 2, 30); });
  Type({"Tab", "Enter"});
  RunStep(kDiskNotReady, 1);
  EXPECT_EQ(buttons, "    RETRY \xDC" + std::string(18, ' '));
  EXPECT_EQ(attempts, 2);
}

TEST_F(NotReadyTest, ErrorsItCannotAskAboutAreLeftUntrapped) {
  struct Case {
    const char* name;
    int error;
    int windowsOpen;  // before the error
    const char* message;
  };
  const std::vector<Case> cases = {
      {"another error", 53, 0, "File not found"},
      {"no window slot left for the question", kDiskNotReady, 10, "Disk not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    platform::SetErrorHandler(app::DiskNotReadyHandler);
    for (int i = 0; i < c.windowsOpen; ++i) {
      int left = 1 + i, background = 1, foreground = 15, style = 1, box = 15, kind = -1;
      ASSERT_GE(
          kit::Blankwin(1 + i, left, 5 + i, 30 + i, background, foreground, style, box, 0, kind),
          1);
    }
    host.KeyAt(host.now + 0.1, KeyNamed("Space"));
    attempts = 0;
    try {
      RunStep(c.error, 1);
      ADD_FAILURE() << "the program went on";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(kit::WindowCount, c.windowsOpen);
    const std::string screen = Text(1, 1, 25, 80);
    EXPECT_NE(screen.find(c.message), std::string::npos);
    EXPECT_NE(screen.find("Hit any key to return to system"), std::string::npos);
  }
}

}  // namespace
}  // namespace kittest
