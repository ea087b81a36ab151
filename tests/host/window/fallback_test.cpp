// A display that cannot be reached (a stale DISPLAY after re-attaching over SSH): korvan must
// not run unseen in SDL's offscreen driver. Asked for the window it says why and ends with
// status 2; left to choose, it falls back to the terminal, or says why when there is none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/host/terminal/tmux.h"
#include "tests/host/window/window_support.h"
#include "tests/support/support.h"

namespace {

using host::terminal::testing::ShellQuote;
using host::terminal::testing::Tmux;
using testsupport::ScopedEnv;

constexpr const char* kNowhere = ":987";  // no X server answers there

std::string LeakOptions() {
  return "suppressions=" + std::string(KORVAN_FIXTURES) + "/window/lsan.supp:print_suppressions=0";
}

TEST(StaleDisplay, WithoutATerminalKorvanSaysWhyAndEndsWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--window"}, "cannot open a window: the display DISPLAY=:987 cannot be reached"},
      {{}, "no screen to run on: no window"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", std::nullopt);  // SDL picks, as for a user
    env.Set("DISPLAY", kNowhere);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("LSAN_OPTIONS", LeakOptions());
    env.Set("KORVAN_BINARY", std::string(KORVAN_BINARY));
    const auto result = testsupport::RunKorvan(dir.Path(), c.args);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ALSA"), std::string::npos) << "no library noise";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "TEMP.KVT"));
  }
}

TEST(StaleDisplay, InATerminalKorvanRunsThere) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir dir;
  const std::string command =
      "cd " + ShellQuote(dir.Path().string()) +
      " && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=" + kNowhere +
      " TERM=tmux-256color LANG=C.UTF-8 LSAN_OPTIONS=" + ShellQuote(LeakOptions()) + " " +
      ShellQuote(KORVAN_BINARY) + " 2>" + ShellQuote((dir.Path() / "err").string()) +
      "; echo EXIT=$?; exec sleep 600";
  Tmux tmux(100, 30, command, (dir.Path() / "tmux").string());
  EXPECT_TRUE(tmux.WaitForText("Press any key to continue")) << tmux.last();
  tmux.Keys({"C-c"});
  EXPECT_TRUE(tmux.WaitForText("EXIT=")) << tmux.last();
  const std::string errors = testsupport::ReadFile(dir.Path() / "err");
  EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
}

}  // namespace
