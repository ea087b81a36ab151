// A whole machine with the program's services attached, over a temporary host tree.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/machine.h"
#include "tests/dos/harness.h"

namespace dostest {

// No clock, no sound; a key is there whenever the program waits for one.
class QuietHost : public pc::Host {
 public:
  double Seconds() override { return seconds_ += 0.01; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override {
    if (kind == pc::PollKind::Keyboard) machine.Keys().Push({13, 28});
  }
  void Tone(int, double) override {}

 private:
  double seconds_ = 0;
};

// What the error handler saw, and what it does about it.
struct Trap {
  std::vector<int> numbers;
  std::function<void()> react;  // runs inside the handler (Retry, ResumeNext, ...)
};
Trap& CurrentTrap();
void TrapHandler();

class ServicesFixture : public ::testing::Test {
 protected:
  ServicesFixture();
  ~ServicesFixture() override;
  // Installs the handler with a reaction to every error.
  void OnError(std::function<void()> react);

  TempDir tmp;
  fs::path game, home, outside, floppy;
  QuietHost host;
  std::unique_ptr<pc::Pc> machine;
};

}  // namespace dostest
