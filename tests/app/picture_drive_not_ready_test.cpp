// The pipeline's stages on the emulated PC where they meet the program's error handlers: a
// drive that is not ready while the picture is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/gif.h"
#include "app/gifcore.h"
#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

class PipelineOnMachine : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override { platform::SetErrorHandler(nullptr); }
  void Boot() {
    machine.reset();
    pc::Options options;
    options.dos.mounts['C'] = dir.Path().string();
    options.dos.startDir = dir.Path().string();
    machine = std::make_unique<testsupport::AttachedMachine>(options);
    ASSERT_EQ(machine->pc.Disk().Start(), "");
    testsupport::StartKitOnClearScreen(machine->pc);
    app::BuildDecoderTables();
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::AttachedMachine> machine;
};

// The file dialog ends having made its starting drive current again, and names that drive
// last; the window shown while the picture is read must name the drive the picture is on.
TEST_F(PipelineOnMachine, NotReadyWindowWhileThePictureIsReadNamesThePicturesDrive) {
  fs::create_directory(dir.Path() / "floppy");
  fs::copy_file(fs::path(KORVAN_FIXTURES) / "gif" / "c2-71x54-at10x5.gif",
                dir.Path() / "floppy" / "FACE.GIF");
  struct Case {
    std::string path;
    std::string window;
  };
  const Case cases[] = {{"A:\\FACE.GIF", "DRIVE A: NOT READY!"},
                        {"a:FACE.GIF", "DRIVE A: NOT READY!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Boot();
    dialog::Shared.NotReadyDrive = "C";
    dialog::Shared.IgnoreAllowed = 1;
    platform::SetErrorHandler(app::DiskNotReadyHandler);
    std::string seen;
    pc::Pc& pc = machine->pc;
    testsupport::VirtualHost& host = machine->host;
    host.onPoll = [&](pc::Pc&, pc::PollKind) {
      if (!seen.empty()) return;
      const std::string screen = testsupport::ScreenText(pc);
      const size_t at = screen.find("NOT READY!");
      if (at == std::string::npos) return;
      const size_t start = screen.rfind('\n', at) + 1;
      seen = screen.substr(start, screen.find('\n', at) - start);
      // The diskette goes in, and RETRY reads the picture.
      pc.Disk().InsertDiskette((dir.Path() / "floppy").string());
      host.Type("\t\r");
    };
    EXPECT_EQ(testsupport::EndStatus([&] { app::DecodeGif(c.path); }), std::nullopt);
    EXPECT_NE(seen.find(c.window), std::string::npos) << seen;
    EXPECT_TRUE(pc.Vid().GraphicsMode());
    platform::SetErrorHandler(nullptr);
  }
}

}  // namespace
