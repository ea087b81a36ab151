// A machine for the dialog tests: C: and D: mounted from temporary folders, the floppy drive
// empty unless a diskette folder is given, the kit started and the disk-not-ready handler in
// force, as the program driver leaves things when it opens the dialog.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace dialogtest {

struct Setup {
  std::string startDir = "";  // relative to C:'s folder; created
  bool diskette = false;      // a diskette (an empty folder) in the floppy drive
  int driveCount = 4;
  int singleFloppy = 0;
  uint8_t equipment = 0x21;
  bool startOnFloppy = false;  // A: is the current drive at the start
};

class DialogMachine {
 public:
  explicit DialogMachine(const Setup& setup = {});
  ~DialogMachine();

  pc::Pc& Pc() { return machine->pc; }
  testsupport::FakeHost& Host() { return machine->host; }
  // A folder below C:'s folder (created with its parents).
  std::filesystem::path CDir(const std::string& relative = "");
  std::filesystem::path DDir(const std::string& relative = "");
  // Creates an (empty) file below C:'s folder.
  void CFile(const std::string& relative);
  std::string Row(int row) { return testsupport::ScreenRow(Pc(), row); }
  // True when some screen row contains `text`.
  bool Shows(const std::string& text);
  int FloppyByte() { return Pc().Mem().Read8(0x504); }
  // Queues keys by name ("Tab", "Enter", "Esc", "Down", "CtrlPgUp") or as typed text.
  void Keys(const std::vector<std::string>& names);
  // True when some screen the program waited on for input showed `text`.
  bool Saw(const std::string& text) const;
  std::string CurrentDrive();
  std::string CurrentDir();

  // Every distinct screen seen at an input poll, in order.
  std::vector<std::string> screens;

  testsupport::TempDir c, d;
  std::unique_ptr<testsupport::AttachedMachine> machine;
};

}  // namespace dialogtest
