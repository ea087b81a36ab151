// The machine-level harness.
#include "tests/pc/dos/services_harness.h"

#include "platform/files.h"

namespace dostest {

Trap& CurrentTrap() {
  static Trap trap;
  return trap;
}

void TrapHandler() {
  CurrentTrap().numbers.push_back(platform::ErrorNumber());
  if (CurrentTrap().react) CurrentTrap().react();
}

ServicesFixture::ServicesFixture() {
  game = tmp.Dir("game");
  home = tmp.Dir("home");
  outside = tmp.Dir("outside");
  floppy = tmp.Dir("floppy");
  tmp.File("outside/SECRET.TXT", "secret");
  pc::Options options;
  options.dos = pc::DefaultDosConfig(game.string(), home.string());
  host.onPoll = [](pc::Pc& m, pc::PollKind kind) {
    if (kind == pc::PollKind::Keyboard) m.Keys().Push({13, 28});
  };
  machine = std::make_unique<pc::Pc>(host, options);
  EXPECT_EQ(machine->Disk().Start(), "");
  platform::Attach(*machine);
  platform::FileChannel::CloseAll();
  CurrentTrap() = Trap{};
}

ServicesFixture::~ServicesFixture() {
  platform::FileChannel::CloseAll();
  platform::SetErrorHandler(nullptr);
  CurrentTrap() = Trap{};
}

void ServicesFixture::OnError(std::function<void()> react) {
  CurrentTrap().react = std::move(react);
  platform::SetErrorHandler(TrapHandler);
}

}  // namespace dostest
