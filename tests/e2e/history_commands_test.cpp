// korvan history and korvan restore, run as a user runs them after `put`: the kept versions
// listed and drawn, one put back byte for byte, and every bad input refused with nothing
// changed, also when the history's disk is full.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "host/commands/portrait.h"
#include "host/history/store.h"
#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Korvan;
using e2e::Ran;
using e2e::fs::path;

// A game with a pristine ACE.CHR and two pictures, its runs keeping their history in the
// game's data home.
class Pilots {
 public:
  Pilots() : dataHome_("XDG_DATA_HOME", game.DataHome().string()) {
    testsupport::WriteFile(game.C() / "ACE.CHR", pristine);
    testsupport::WriteFile(game.C() / "ONE.GIF", e2e::Gif87a(e2e::GamePicture(0)));
    testsupport::WriteFile(game.C() / "TWO.GIF", e2e::Gif87a(e2e::GamePicture(1)));
  }
  // `put PICTURE ACE.CHR`; the pilot it wrote.
  std::string Put(const char* picture) const {
    const Ran ran = Run({"put", picture, "ACE.CHR"});
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");
    return testsupport::ReadFile(game.C() / "ACE.CHR");
  }
  // A korvan command in the game folder.
  Ran Run(std::vector<std::string> args) const {
    return Korvan(game.C(), game.Root(), std::move(args));
  }
  // Every file of the game and of its history.
  std::map<std::string, std::string> Everything() const {
    auto all = e2e::Tree(game.C());
    for (auto& [name, bytes] : e2e::Tree(game.DataHome())) all["history/" + name] = bytes;
    return all;
  }
  // The game folder's own history folder.
  path History() const {
    std::vector<path> folders;
    for (const auto& e : e2e::fs::directory_iterator(game.DataHome() / "korvan" / "history")) {
      folders.push_back(e.path());
    }
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? path() : folders[0];
  }

  Game game;
  const std::string pristine = e2e::PilotFile();

 private:
  testsupport::ScopedEnv dataHome_;
};

// A listing with its times as TIME, as they depend on when the test runs.
std::string Timeless(const std::string& listing) {
  static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  return std::regex_replace(listing, time, "TIME");
}

e2e::Portrait PortraitOf(const std::string& pilot) {
  std::string problem;
  const auto read = host::ReadPortrait(pilot, problem);
  EXPECT_TRUE(read) << problem;
  e2e::Portrait out{};
  for (size_t row = 0; read && row < out.size(); ++row) {
    for (size_t column = 0; column < out[row].size(); ++column)
      out[row][column] = read->pixels[row][column];
  }
  return out;
}

TEST(HistoryCommands, AfterTwoPutsTheOriginalComesBackByteForByte) {
  Pilots p;
  const std::string first = p.Put("ONE.GIF");
  const std::string second = p.Put("TWO.GIF");
  const std::string size = std::to_string(p.pristine.size());
  const std::string firstSize = std::to_string(first.size());

  const Ran listed = p.Run({"history", "ACE.CHR", "--png", (p.game.Root() / "kept.png").string()});
  EXPECT_EQ(listed.status, 0) << listed.errors;
  EXPECT_EQ(listed.errors, "");
  EXPECT_EQ(Timeless(listed.out),
            "Kept versions of ACE.CHR, newest first:\n"
            "   2  TIME  " +
                std::string(8 - firstSize.size(), ' ') + firstSize +
                " bytes  other portrait\n"
                "   1  TIME  " +
                std::string(8 - size.size(), ' ') + size +
                " bytes  other portrait (the original)\n"
                "'korvan restore ACE.CHR N' puts version N back.\n");
  // The sheet in the listing's order: the first run's portrait, then the pristine empty one.
  const e2e::RgbPicture sheet = e2e::ReadPng(p.game.Root() / "kept.png");
  EXPECT_TRUE(e2e::SheetShows(sheet, 0, PortraitOf(first)));
  EXPECT_TRUE(e2e::SheetShows(sheet, 1, e2e::Portrait{}));

  // Version 1 by default; the backup is left as the last run made it.
  const Ran restored = p.Run({"restore", "ACE.CHR"});
  EXPECT_EQ(restored.status, 0) << restored.errors;
  EXPECT_TRUE(restored.out.starts_with("ACE.CHR holds version 1 again (of ")) << restored.out;
  EXPECT_NE(restored.out.find("\nACE.CHR\n"), std::string::npos)
      << "the portrait, as show shows it";
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(p.game.C() / "ACE.CHR"), p.pristine));
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(p.game.C() / "ACE.BAK"), first));
  EXPECT_EQ(testsupport::Names(p.game.C()),
            (std::set<std::string>{"ACE.BAK", "ACE.CHR", "ONE.GIF", "TWO.GIF"}));

  // The replaced second result was kept first, so it comes back too.
  const Ran again = p.Run({"history", "ACE.CHR"});
  EXPECT_NE(again.out.find("   3  "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("the current file (the original)\n"), std::string::npos) << again.out;
  EXPECT_EQ(p.Run({"restore", "--", "ACE.CHR", "3"}).status, 0);
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(p.game.C() / "ACE.CHR"), second));

  // A version that is the current file: said, and nothing changes.
  const auto before = p.Everything();
  const Ran same = p.Run({"restore", "ACE.CHR", "3"});
  EXPECT_EQ(same.status, 0) << same.errors;
  EXPECT_EQ(same.out, "ACE.CHR already holds version 3; nothing was changed.\n");
  EXPECT_EQ(p.Everything(), before);

  // A pilot deleted by hand comes back too.
  e2e::fs::remove(p.game.C() / "ACE.CHR");
  EXPECT_EQ(p.Run({"restore", "ACE.CHR", "1"}).status, 0);
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(p.game.C() / "ACE.CHR"), p.pristine));
}

TEST(HistoryCommands, BadInputIsRefusedWithNothingChanged) {
  Pilots p;
  p.Put("ONE.GIF");
  const path mine = p.History();
  const auto index = host::history::ParseIndex(testsupport::ReadFile(mine / "versions"));
  ASSERT_TRUE(index && !index->empty());
  const path object = mine / "objects" / index->front().digest;
  const path outside = p.game.Root() / "outside";
  const path saved = p.game.Root() / "saved";
  e2e::fs::copy(p.game.DataHome(), saved, e2e::fs::copy_options::recursive);
  e2e::fs::create_directory(outside);
  int held = -1;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;
    std::function<void()> spoil = [] {};
  };
  const Case cases[] = {
      {"an unknown pilot", {"history", "NOPE.CHR"}, "NOPE.CHR: unknown pilot"},
      {"an unknown pilot to restore", {"restore", "NOPE.CHR"}, "NOPE.CHR: unknown pilot"},
      {"a pilot in a folder that is not there", {"history", "gone/ACE.CHR"}, "unknown pilot"},
      {"a version not kept",
       {"restore", "ACE.CHR", "2"},
       "ACE.CHR has no version 2 (the history keeps versions 1 to 1); nothing was changed"},
      {"version 0", {"restore", "ACE.CHR", "0"}, "'0' is no version number"},
      {"no number", {"restore", "ACE.CHR", "1st"}, "'1st' is no version number"},
      {"a negative number", {"restore", "ACE.CHR", "-1"}, "unknown option '-1'"},
      {"two pilots", {"history", "ACE.CHR", "ACE.BAK"}, "name one pilot file"},
      {"too many words", {"restore", "ACE.CHR", "1", "2"}, "at most one version"},
      {"an index edited by hand",
       {"restore", "ACE.CHR"},
       "versions is not a history index",
       [&] { testsupport::WriteFile(mine / "versions", "my notes\n"); }},
      {"an index edited by hand, listed",
       {"history", "ACE.CHR"},
       "versions is not a history index",
       [&] { testsupport::WriteFile(mine / "versions", "my notes\n"); }},
      {"a damaged version",
       {"restore", "ACE.CHR"},
       "does not hold the bytes it is named by",
       [&] { testsupport::WriteFile(object, "not the pilot"); }},
      {"a damaged version, listed",
       {"history", "ACE.CHR"},
       "does not hold the bytes it is named by",
       [&] { testsupport::WriteFile(object, "not the pilot"); }},
      {"a missing version",
       {"restore", "ACE.CHR", "1"},
       "is missing",
       [&] { e2e::fs::remove(object); }},
      {"no objects folder",
       {"history", "ACE.CHR"},
       "objects is missing",
       [&] { e2e::fs::remove_all(mine / "objects"); }},
      // A history a link leads to (here a whole copy of the real one) is neither read nor
      // written.
      {"a planted link",
       {"restore", "ACE.CHR"},
       "history is not a folder of its own",
       [&] {
         e2e::fs::rename(p.game.DataHome() / "korvan" / "history", outside / "history");
         e2e::fs::create_directory_symlink(outside / "history",
                                           p.game.DataHome() / "korvan" / "history");
       }},
      {"a folder in use",
       {"restore", "ACE.CHR"},
       "is in use by process " + std::to_string(getpid()),
       [&] {
         held = ::open(p.game.C().c_str(), O_RDONLY | O_DIRECTORY);
         ::flock(held, LOCK_EX);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    const auto before = p.Everything();
    const auto outsideBefore = e2e::Tree(outside);
    const Ran ran = p.Run(c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.errors.find(c.says), std::string::npos) << ran.errors;
    EXPECT_EQ(p.Everything(), before);
    EXPECT_EQ(e2e::Tree(outside), outsideBefore);
    // Back to the sound history for the next case.
    if (held >= 0) ::close(held);
    held = -1;
    e2e::fs::remove_all(p.game.DataHome());
    e2e::fs::remove_all(outside);
    e2e::fs::create_directory(outside);
    e2e::fs::copy(saved, p.game.DataHome(), e2e::fs::copy_options::recursive);
  }
}

// In a mount namespace of its own, a child puts the history on a small file system that is
// full: put still ends as the program says, with one warning (for the backup, the first file
// the run replaces), and restore refuses, as it could not keep the current pilot. It writes what
// went wrong to a report (empty when all held).
TEST(HistoryCommands, AFullHistoryDiskLosesNoPilot) {
  Pilots p;
  const std::string first = p.Put("ONE.GIF");
  const path small = p.game.Root() / "small", report = p.game.Root() / "report.txt";
  e2e::fs::create_directories(small);
  enum : int { kRan = 0, kCannot = 99 };
  const pid_t child = fork();
  if (child == 0) {
    if (!e2e::MountSmallDisk(small)) _exit(kCannot);
    std::string wrong;
    auto expect = [&](bool held, const std::string& what) {
      if (!held) wrong += what + "\n";
    };
    std::error_code ec;
    e2e::fs::copy(p.game.DataHome(), small, e2e::fs::copy_options::recursive, ec);
    expect(!ec, "the history copied: " + ec.message());
    e2e::FillDisk(small / "filler");
    ::setenv("XDG_DATA_HOME", small.c_str(), 1);
    const Ran put = p.Run({"put", "TWO.GIF", "ACE.CHR"});
    expect(put.status == 0 && put.out == "Done.\n", "put ends as ever: " + put.out + put.errors);
    expect(put.errors ==
               "korvan: the history could not keep the old ACE.BAK (No space left on device); "
               "the run goes on without it.\n",
           "one warning: " + put.errors);
    const std::string second = testsupport::ReadFile(p.game.C() / "ACE.CHR");
    expect(second != first, "the pilot is written");
    expect(testsupport::ReadFile(p.game.C() / "ACE.BAK") == first, "its backup is the first run's");
    const Ran restore = p.Run({"restore", "ACE.CHR"});
    expect(restore.status == 1 &&
               restore.errors.find("the current ACE.CHR cannot be kept in the history (No space "
                                   "left on device); nothing was changed") != std::string::npos,
           "restore refuses: " + restore.errors);
    expect(testsupport::ReadFile(p.game.C() / "ACE.CHR") == second, "the pilot as it was");
    testsupport::WriteFile(report, wrong);
    _exit(kRan);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) {
    GTEST_SKIP() << "no file system can be mounted here";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRan);
  EXPECT_EQ(testsupport::ReadFile(report), "");
}

}  // namespace
