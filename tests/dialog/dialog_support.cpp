// The dialog tests' machine.
#include "tests/dialog/dialog_support.h"

#include <sstream>

#include "app/driver.h"
#include "dialog/dialog.h"
#include "host/core/keys.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"

namespace dialogtest {

std::string Region(const std::string& screen, int top, int left, int bottom, int right) {
  std::istringstream in(screen);
  std::string line, out;
  for (int row = 1; std::getline(in, line) && row <= bottom; ++row) {
    if (row < top) continue;
    // Columns are characters; the dump is UTF-8.
    int column = 0;
    for (size_t i = 0; i < line.size();) {
      const size_t length = testsupport::Utf8Length(static_cast<unsigned char>(line[i]));
      ++column;
      if (column >= left && column <= right) out += line.substr(i, length);
      i += length;
    }
    out += "\n";
  }
  return out;
}

DialogMachine::DialogMachine(const Setup& setup) {
  std::filesystem::create_directories(c.Path() / setup.startDir);
  pc::Options options;
  options.equipment = setup.equipment;
  options.dos = pc::DefaultDosConfig(c.Path().string(), d.Path().string());
  options.dos.startDir = (c.Path() / setup.startDir).string();
  options.dos.floppy = true;
  if (setup.diskette) {
    std::filesystem::create_directories(d.Path() / "diskette");
    options.dos.disketteDir = (d.Path() / "diskette").string();
  }
  machine = std::make_unique<testsupport::AttachedMachine>(options);
  EXPECT_EQ(machine->pc.Disk().Start(), "");
  platform::Console::SetTextMode();
  testsupport::StartKit();
  dialog::Shared.DriveCount = setup.driveCount;
  dialog::Shared.SingleFloppy = setup.singleFloppy;
  dialog::Shared.ChosenFile.clear();
  dialog::Shared.IgnoreAllowed = 0;
  platform::SetErrorHandler(app::DiskNotReadyHandler);
  machine->host.onPoll = [this](pc::Pc& pc, pc::PollKind kind) {
    if (kind != pc::PollKind::Keyboard && kind != pc::PollKind::Mouse) return;
    if (kind == pc::PollKind::Keyboard && !keys.empty() && pc.Keys().Empty()) {
      pc.Keys().Push(keys.front());
      keys.pop_front();
    }
    std::string screen = testsupport::ScreenText(pc);
    if (screens.empty() || screens.back() != screen) screens.push_back(std::move(screen));
  };
  if (setup.startOnFloppy) {
    pc::Regs r;
    r.ax = 0x0E00;
    r.dx = 0;
    machine->pc.Disk().Interrupt(r);
  }
}

DialogMachine::~DialogMachine() {
  platform::SetErrorHandler(nullptr);
}

std::filesystem::path DialogMachine::CDir(const std::string& relative) {
  auto p = c.Path() / relative;
  std::filesystem::create_directories(p);
  return p;
}

std::filesystem::path DialogMachine::DDir(const std::string& relative) {
  auto p = d.Path() / relative;
  std::filesystem::create_directories(p);
  return p;
}

void DialogMachine::CFile(const std::string& relative) {
  testsupport::WriteFile(c.Path() / relative, "GIF87a");
}

void DialogMachine::Keys(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const auto key = host::KeyFromName(name);
    EXPECT_TRUE(key) << name;
    if (key) keys.push_back(*key);
  }
}

std::optional<int> DialogMachine::Run(const std::function<void()>& body) {
  const std::optional<int> status = testsupport::EndStatus(body);
  if (status == 3) {
    ADD_FAILURE() << "waited for input with " << keys.size() << " keys left on\n"
                  << (screens.empty() ? "" : screens.back());
  }
  return status;
}

std::string DialogMachine::FirstShowing(const std::string& text) const {
  for (const std::string& screen : screens) {
    if (screen.find(text) != std::string::npos) return screen;
  }
  return "";
}

bool DialogMachine::Saw(const std::string& text) const {
  for (const std::string& screen : screens) {
    if (screen.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string DialogMachine::CurrentDrive() {
  return platform::GetCurrentDrive();
}

std::string DialogMachine::CurrentDir() {
  return platform::GetCurrentDir("");
}

bool DialogMachine::Shows(const std::string& text) {
  return testsupport::ScreenText(Pc()).find(text) != std::string::npos;
}

}  // namespace dialogtest
