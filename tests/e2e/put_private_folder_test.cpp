// korvan put's private folder in TMPDIR, seen from outside as a user sees it: what it refuses to
// copy, what a full or missing TMPDIR says, that the folder goes when a signal ends the run,
// and that folders left by runs that are gone are removed by the next put.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/e2e/e2e.h"

namespace {

using e2e::fs::path;

// TMPDIR for the runs started while this lives.
struct Tmpdir : testsupport::ScopedEnv {
  explicit Tmpdir(const path& dir) : ScopedEnv("TMPDIR", dir.string()) {}
};

// A game with the pilot ACE.CHR and a GIF beside a temporary folder of its own.
struct Job {
  e2e::Game game;
  testsupport::TempDir tmp{"korvan-tmpdir"};
  path picture = game.C() / "face.gif", pilot = game.C() / "ACE.CHR";
  Job() {
    testsupport::WriteFile(picture, e2e::Gif87a(e2e::GamePicture(3)));
    testsupport::WriteFile(pilot, e2e::PilotFile());
  }
  e2e::Ran Put(const path& what) const {
    const Tmpdir in(tmp.Path());
    return e2e::Korvan(game.C(), game.Root(), {"put", what.string(), pilot.string()});
  }
};

TEST(PutPrivateFolder, APictureIsCopiedOnlyWhenItIsAWholeFileOfAPicturesSize) {
  Job job;
  const path c = job.game.C();
  // Sparse files, so the test writes nothing like their length.
  auto sparse = [](const path& file, const std::string& start, off_t length) {
    testsupport::WriteFile(file, start);
    ASSERT_EQ(truncate(file.c_str(), length), 0);
  };
  const std::string gif = e2e::Gif87a(e2e::GamePicture(3));
  sparse(c / "huge.gif", gif, (off_t{256} << 20) + 1);
  sparse(c / "holes.gif", gif, off_t{8} << 20);
  ASSERT_EQ(mkfifo((c / "pipe.gif").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"huge.gif", "is larger than 256 MB, which no picture the program can use is"},
      {"holes.gif", "has holes in it (a sparse file), which no picture has"},
      // Refused at once: opening it does not wait for a writer.
      {"pipe.gif", "is a pipe, not a file"},
      {"none.gif", "does not exist"},
  };
  const auto before = testsupport::Names(c);
  for (const Case& k : cases) {
    const e2e::Ran ran = job.Put(c / k.name);
    EXPECT_EQ(ran.status, 2) << k.name;
    EXPECT_EQ(ran.errors, "korvan put: " + (c / k.name).string() + " " + k.says + "\n");
    EXPECT_TRUE(e2e::fs::is_empty(job.tmp.Path())) << k.name << ": nothing is copied";
  }
  EXPECT_EQ(testsupport::Names(c), before);
  // A file that is whole up to its end is taken, as far as its end.
  const e2e::Ran ran = job.Put(job.picture);
  EXPECT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(ran.out, "Done.\n");
  EXPECT_TRUE(e2e::fs::is_empty(job.tmp.Path()));
}

TEST(PutPrivateFolder, AFullOrMissingTmpdirIsNamedWithTheReason) {
  Job job;
  // A picture larger than the room left.
  const std::string big = e2e::Gif87a(e2e::GamePicture(3)) + std::string(20000, '\0');
  testsupport::WriteFile(job.picture, big);
  e2e::Ran ran;
  {
    testsupport::FullDisk full(10000);
    ran = job.Put(job.picture);
  }
  EXPECT_EQ(ran.status, 2);
  const std::string start = "korvan put: cannot copy " + job.picture.string() +
                            " into the private folder " + job.tmp.Path().string() + "/korvan-put-";
  EXPECT_EQ(ran.errors.substr(0, start.size()), start) << ran.errors;
  EXPECT_TRUE(ran.errors.ends_with(": File too large\n")) << ran.errors;
  EXPECT_TRUE(e2e::fs::is_empty(job.tmp.Path())) << "the partial copy and its folder are gone";

  const Tmpdir missing(job.tmp.Path() / "gone");
  ran =
      e2e::Korvan(job.game.C(), job.game.Root(), {"put", job.picture.string(), job.pilot.string()});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.errors, "korvan put: cannot make a private folder in " +
                            (job.tmp.Path() / "gone").string() + ": No such file or directory\n");
  EXPECT_EQ(testsupport::ReadFile(job.pilot), e2e::PilotFile());
}

// The run is ended by a signal as soon as its folder is there, while the program runs. (A run
// that a busy machine let finish first is tried again, for as long as a loaded machine may
// need: what counts is a run the signal ended.)
TEST(PutPrivateFolder, ASignalThatEndsTheRunRemovesTheFolderFirst) {
  // An abort would leave a core file.
  rlimit noCore{0, 0};
  getrlimit(RLIMIT_CORE, &noCore);
  noCore.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &noCore);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    e2e::Ran ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ran.signal != signal && std::chrono::steady_clock::now() < deadline) {
      Job job;
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, job.tmp.Path().c_str(), IN_CREATE), 0);
      pid_t pid = 0;
      {
        const Tmpdir in(job.tmp.Path());
        pid = e2e::StartKorvan(job.game.C(), job.game.Root(),
                               {"put", job.picture.string(), job.pilot.string()});
      }
      ASSERT_GT(pid, 0);
      char event[sizeof(inotify_event) + 256];
      ASSERT_GT(read(watch, event, sizeof event), 0);
      close(watch);
      kill(pid, signal);
      ran = e2e::Finish(pid, job.game.Root());
      EXPECT_EQ(testsupport::Names(job.tmp.Path()), std::set<std::string>{});
    }
    EXPECT_EQ(ran.signal, signal) << "the signal takes its course; " << ran.errors;
  }
}

TEST(PutPrivateFolder, FoldersOfRunsThatAreGoneAreRemovedByTheNextPut) {
  Job job;
  const path tmp = job.tmp.Path();
  const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  auto folder = [&](const char* name, bool old) {
    e2e::fs::create_directories(tmp / name / "inner");
    testsupport::WriteFile(tmp / name / "face.gif", "a copy");
    testsupport::WriteFile(tmp / name / "inner" / "more", "more");
    if (old) utimensat(AT_FDCWD, (tmp / name).c_str(), longAgo, 0);
  };
  folder("korvan-put-killed", true);  // its run was killed: nothing holds it
  folder("korvan-put-fresh", false);  // just made by a run about to lock it
  folder("korvan-put-running", true);
  const int held = open((tmp / "korvan-put-running").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // a run still at work holds its folder
  // Not a folder of ours, by what it is, though its name is.
  folder("elsewhere", true);
  e2e::fs::create_directory_symlink(tmp / "elsewhere", tmp / "korvan-put-link");
  folder("other-run", true);

  const e2e::Ran ran = job.Put(job.picture);
  close(held);
  EXPECT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(testsupport::Names(tmp),
            (std::set<std::string>{"elsewhere", "korvan-put-fresh", "korvan-put-link",
                                   "korvan-put-running", "other-run"}));
  EXPECT_EQ(testsupport::Names(tmp / "elsewhere"), (std::set<std::string>{"face.gif", "inner"}));
  EXPECT_EQ(testsupport::Names(tmp / "korvan-put-running"),
            (std::set<std::string>{"face.gif", "inner"}));
}

}  // namespace
