// The loader and the decoding helper: what the helper is given, and every way it can end
// turned into a result with a reason, shown with stand-in helpers (small shell scripts in a
// folder of their own beside a module file) and with the real one under its limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "host/vips/loader.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using vipsmodule::Format;
using vipsmodule::Loader;
using vipsmodule::Result;

const std::string kPictures = KORVAN_FIXTURES "/pictures/";

// A folder with a module file and a helper that runs `script` (sh), as a build would place
// them.
class StandIn {
 public:
  explicit StandIn(const std::string& script) {
    char pattern[] = "/tmp/korvan-helper-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::ofstream(dir_ / "korvan-vips.so") << "";
    const fs::path helper = dir_ / "korvan-decode";
    std::ofstream(helper) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(helper, fs::perms::owner_all);
  }
  ~StandIn() { fs::remove_all(dir_); }
  std::string Module() const { return (dir_ / "korvan-vips.so").string(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  fs::path dir_;
};

struct Picture {
  int fd;
  explicit Picture(const std::string& name)
      : fd(::open((kPictures + name).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Picture() { ::close(fd); }
};

// No process of the test's own is left, running or unreaped.
void ExpectNoChildren() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(DecodingHelper, GetsThePictureThePipeAndNothingElseOfTheHost) {
  // The helper writes down what it was given where the test can read it, then says nothing.
  StandIn helper(
      "here=$(dirname \"$0\")\n"
      "{ echo \"args $*\"; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo;\n"
      "  readlink /proc/self/fd/2; cmp -s /proc/self/fd/0 \"$PICTURE\" && echo same;\n"
      "  echo \"group $(cut -d' ' -f5 /proc/$$/stat) of $$\"; } > \"$here/given\"");
  Picture picture("face.png");
  const testsupport::ScopedEnv path("PICTURE", kPictures + "face.png");
  // A descriptor the host left open to children: the helper must not see it.
  const int leaked = ::dup(picture.fd);
  ASSERT_GE(leaked, 3);
  Loader loader(helper.Module());
  const Result r = loader.Decode(picture.fd, Format::Png);
  ::close(leaked);
  EXPECT_EQ(r.error, "the picture decoder gave no result");
  std::istringstream given(helper.Read("given"));
  std::string args, fds, error, same, group;
  std::getline(given, args);
  std::getline(given, fds);
  std::getline(given, error);
  std::getline(given, same);
  std::getline(given, group);
  EXPECT_EQ(args, "args " + helper.Module() + " 2 " + std::to_string(512 << 20) + " 0");
  // 3 is the listing's own folder.
  EXPECT_EQ(fds, "0 1 2 3 ");
  EXPECT_EQ(error, "/dev/null");
  EXPECT_EQ(same, "same") << "the picture as standard input";
  std::istringstream numbers(group);
  std::string word, pgid, of, pid;
  numbers >> word >> pgid >> of >> pid;
  EXPECT_EQ(pgid, pid) << "a process group of its own";
  EXPECT_EQ(loader.Started(), 1);
  ExpectNoChildren();
}

TEST(DecodingHelper, EveryWayItEndsIsAReason) {
  struct Case {
    const char* name;
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"a crash", "kill -SEGV $$", "the picture decoder stopped: Segmentation fault"},
      {"an abort (an exception or a failed allocation below libvips)", "kill -ABRT $$",
       "the picture decoder stopped: Aborted"},
      {"killed", "kill -KILL $$", "the picture decoder stopped: Killed"},
      {"a failure", "exit 3", "the picture decoder failed (status 3)"},
      {"nothing written", "exit 0", "the picture decoder gave no result"},
      {"a few bytes", "printf 'half'", "the picture decoder's result is cut short"},
      {"bytes that are no result", "head -c 1000 /dev/zero",
       "the picture decoder gave a result that does not fit"},
      {"more than any result", "head -c 400000 /dev/zero",
       "the picture decoder gave a result that does not fit"},
      {"the picture echoed back", "cat", "the picture decoder gave a result that does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn helper(c.script);
    Picture picture("face.png");
    const Result r = Loader(helper.Module()).Decode(picture.fd, Format::Png);
    EXPECT_EQ(r.width, 0);
    EXPECT_TRUE(r.rgba.empty());
    EXPECT_EQ(r.error, c.reason);
    ExpectNoChildren();
  }
}

TEST(DecodingHelper, OneThatTakesTooLongIsEnded) {
  StandIn helper("exec sleep 60");
  Picture picture("face.png");
  Loader loader(helper.Module());
  loader.SetLimits(vipsmodule::kHelperAddressSpace, 0.3);
  const Result r = loader.Decode(picture.fd, Format::Png);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.error, "took too long to decode (more than 0.3 seconds)");
  ExpectNoChildren();
}

TEST(DecodingHelper, TheWaitingFrontEndGetsTurnsAndCanEndTheWait) {
  StandIn helper("exec sleep 60");
  Picture picture("face.png");
  Loader loader(helper.Module());
  int turns = 0;
  struct Closed {};
  EXPECT_THROW(loader.Decode(picture.fd, Format::Png,
                             [&turns] {
                               if (++turns == 3) throw Closed{};
                             }),
               Closed);
  EXPECT_EQ(turns, 3);
  ExpectNoChildren();
}

TEST(DecodingHelper, TheRealOneLimitsItselfBeforeItLoadsLibvips) {
  struct Case {
    uint64_t addressSpace;
    bool made;
  };
  // 32 MB does not hold libvips and its libraries; the limit the host gives does, with room
  // for the picture.
  const Case cases[] = {{uint64_t{32} << 20, false}, {vipsmodule::kHelperAddressSpace, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addressSpace);
    Picture picture("large.jpg");
    Loader loader;
    loader.SetLimits(c.addressSpace, vipsmodule::kHelperSeconds);
    const Result r = loader.Decode(picture.fd, Format::Jpeg);
    EXPECT_EQ(r.width > 0, c.made) << r.error;
    EXPECT_EQ(r.error.empty(), c.made) << r.error;
    ExpectNoChildren();
  }
}

}  // namespace
