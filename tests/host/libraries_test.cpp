// A headless run is the program and its script only: no display, sound or terminal library is
// loaded (they cost most of its start-up time), since those live in the front ends' own
// executables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace {

TEST(HeadlessRun, LoadsNoDisplayOrTerminalLibrary) {
  testsupport::TempDir dir;
  const auto result = [&] {
    // The dynamic loader writes every library it loads into ld.<pid>.
    testsupport::ScopedEnv env("LD_DEBUG", "libs");
    env.Set("LD_DEBUG_OUTPUT", (dir.Path() / "ld").string());
    return testsupport::RunHeadless(dir.Path(), "await Press any key\nkey Enter\n");
  }();
  EXPECT_EQ(result.status, 3) << result.errors;  // the script ends while the program waits
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.path().filename().string().starts_with("ld.")) {
      log += testsupport::ReadFile(entry.path());
    }
  }
  ASSERT_NE(log.find("libc.so"), std::string::npos) << "the loader's log is missing";
  for (const char* library : {"libSDL2", "libX11", "libasound", "libpulse", "libwayland",
                              "libncurses", "libtinfo", "libchafa", "libglib"}) {
    EXPECT_EQ(log.find(library), std::string::npos) << library << " was loaded";
  }
}

}  // namespace
