// A headless run is the program and its script only: no display, sound or terminal library is
// loaded (they cost most of its start-up time), since those live in the front ends' own
// executables; a release build's korvan is one static image and loads none at all.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace {

// A program without a dynamic loader (no PT_INTERP program header): it loads no library at all.
bool StaticImage(const std::string& program) {
  const std::string bytes = testsupport::ReadFile(program);
  if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr entry;
    const size_t at = header.e_phoff + static_cast<size_t>(i) * header.e_phentsize;
    if (at + sizeof entry > bytes.size()) return false;
    std::memcpy(&entry, bytes.data() + at, sizeof entry);
    if (entry.p_type == PT_INTERP) return false;
  }
  return true;
}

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
  if (log.empty() && StaticImage(testsupport::KorvanCommand({}).front())) return;  // loads nothing
  ASSERT_NE(log.find("libc.so"), std::string::npos) << "the loader's log is missing";
  for (const char* library : {"libSDL2", "libX11", "libasound", "libpulse", "libwayland",
                              "libncurses", "libtinfo", "libchafa", "libglib"}) {
    EXPECT_EQ(log.find(library), std::string::npos) << library << " was loaded";
  }
}

}  // namespace
