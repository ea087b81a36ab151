// A whole machine with the program's services attached, over a temporary host tree.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/machine.h"
#include "tests/support/dos_harness.h"
#include "tests/support/support.h"

namespace dostest {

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
  // An Enter is there whenever the program waits for a key.
  testsupport::VirtualHost host;
  std::unique_ptr<pc::Pc> machine;
};

}  // namespace dostest
