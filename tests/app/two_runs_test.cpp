// Two runs of the program in one process: a run after another starts from the same state as
// the first run of a process (nothing the earlier run chose, decoded or opened carries over).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/state.h"
#include "dialog/dialog.h"
#include "host/core/keys.h"
#include "tests/app/gif_builder.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::optional<int> status;
  std::string screen, attributes;
  std::map<std::string, std::string> files;  // C: afterwards
  bool operator==(const Outcome&) const = default;
};

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = testsupport::ReadFile(e.path());
  }
  return files;
}

// One run on a fresh machine with C: at `c`, from the title screen's key on.
Outcome RunOnce(const fs::path& c, const fs::path& home, const std::vector<std::string>& keys,
                const std::string& typed = "") {
  pc::Options options;
  options.dos = pc::DefaultDosConfig(c.string(), home.string());
  testsupport::AttachedMachine m(options);
  EXPECT_EQ(m.pc.Disk().Start(), "");
  m.host.Type(" ");
  for (const std::string& key : keys) m.host.Key(*host::KeyFromName(key));
  m.host.Type(typed);
  Outcome out;
  out.status = testsupport::EndStatus(app::Main);
  out.screen = testsupport::ScreenText(m.pc);
  out.attributes = testsupport::ScreenAttributes(m.pc);
  out.files = Files(c);
  return out;
}

// A picture in the game's colours (no question) as FACE.GIF, and a pilot P, in `c`.
std::string PictureAndPilot(const fs::path& c) {
  testgif::Layout s;
  s.bitsPerPixel = 8;
  s.minCodeSize = 8;
  s.width = 2;
  s.background = 207;  // the frame takes in background too
  s.colours.assign(3 * 256, 40);
  s.height = 1;
  s.data = testgif::SubBlocks(testgif::PackCodes(testgif::Scheduled({256, 210, 230, 257}, 8)), 255);
  const testgif::Bytes gif = testgif::Build(s);
  testsupport::WriteFile(c / "FACE.GIF", std::string(gif.begin(), gif.end()));
  std::string pilot(3000, 'p');
  pilot[1560] = 2;
  testsupport::WriteFile(c / "P.CHR", pilot);
  return pilot;
}

// The whole job: the first file of the files list, the frame where it starts, pilot P.
const std::vector<std::string> kWholeJob = {"CtrlPgUp", "CtrlPgUp", "CtrlPgUp", "Enter"};

TEST(TwoRuns, ARunAfterAWholeJobEqualsTheFirstRunOfAProcess) {
  testsupport::TempDir c, home;
  const std::string pilot = PictureAndPilot(c.Path());

  const std::vector<std::string> cancel = {"Tab", "Tab", "Tab", "Tab", "Enter"};
  Outcome fresh = RunOnce(c.Path(), home.Path(), cancel);
  EXPECT_EQ(fresh.status, 1);

  const Outcome job = RunOnce(c.Path(), home.Path(), kWholeJob, "\rP\r");
  ASSERT_EQ(job.status, std::nullopt) << job.screen;
  ASSERT_NE(job.files.at("P.CHR"), pilot);

  // Cancel again: nothing is decoded, nothing changes, the screen is the fresh run's.
  Outcome again = RunOnce(c.Path(), home.Path(), cancel);
  EXPECT_EQ(again.files, job.files);
  again.files = fresh.files = {};
  EXPECT_EQ(again, fresh) << again.screen;
}

// The state a whole job leaves behind (every stage's tables, the dialog's choice and drives)
// is put back by the reset to exactly what a fresh process holds.
TEST(TwoRuns, TheResetAfterAWholeJobGivesTheFreshState) {
  testsupport::TempDir c, home;
  PictureAndPilot(c.Path());
  ASSERT_EQ(RunOnce(c.Path(), home.Path(), kWholeJob, "\rP\r").status, std::nullopt);
  // The job changed all of it, so that the comparison below means something.
  const app::PipelineState fresh;
  EXPECT_NE(app::Pipeline.decoderTables, fresh.decoderTables);
  EXPECT_NE(app::Pipeline.GifPalette, fresh.GifPalette);
  EXPECT_NE(app::Pipeline.FrameSprite, fresh.FrameSprite);
  EXPECT_NE(app::Pipeline.PilotPicture, fresh.PilotPicture);
  EXPECT_NE(app::Pipeline.encodedPicture, fresh.encodedPicture);
  EXPECT_NE(dialog::Shared.ChosenFile, "");
  EXPECT_NE(dialog::Shared.DriveCount, 0);
  EXPECT_NE(dialog::Shared.NotReadyDrive, "");
  EXPECT_NE(dialog::Shared.IgnoreAllowed, 0);

  app::ResetRunState();
  EXPECT_TRUE(app::Pipeline == fresh);
  EXPECT_TRUE(dialog::Shared == dialog::SharedState{});
}

}  // namespace
