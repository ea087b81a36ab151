// A machine for the dialog tests: C: and D: mounted from temporary folders, the floppy drive
// empty unless a diskette folder is given, the kit started and the disk-not-ready handler in
// force, as the program driver leaves things when it opens the dialog.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// Rows top..bottom, columns left..right (1-based) of a screen in the dump format, each row
// ending in "\n".
std::string Region(const std::string& screen, int top, int left, int bottom, int right);

class DialogMachine {
 public:
  explicit DialogMachine(const Setup& setup = {});
  ~DialogMachine();

  pc::Pc& Pc() { return machine->pc; }
  testsupport::VirtualHost& Host() { return machine->host; }
  // A folder below C:'s folder (created with its parents).
  std::filesystem::path CDir(const std::string& relative = "");
  std::filesystem::path DDir(const std::string& relative = "");
  // Creates an (empty) file below C:'s folder.
  void CFile(const std::string& relative);
  std::string Row(int row) { return testsupport::ScreenRow(Pc(), row); }
  // True when some screen row contains `text`.
  bool Shows(const std::string& text);
  int FloppyByte() { return Pc().Mem().Read8(0x504); }
  // Queues keys by name ("Tab", "Enter", "Esc", "Down", "CtrlPgUp"). They are handed out one
  // at a time when the program polls an empty keyboard queue, never at a mouse poll, so no key
  // arrives while the program is busy and is thrown away when the kit empties the queue.
  void Keys(const std::vector<std::string>& names);
  std::deque<pc::Keystroke> keys;
  // Runs `body`: the status it ended the program with, or nothing when it returned. A run
  // that waited for a key no one will type fails the test and shows the screen it waited on.
  std::optional<int> Run(const std::function<void()>& body);
  // True when some screen the program waited on for input showed `text`.
  bool Saw(const std::string& text) const;
  // The first screen seen that shows `text` (empty when none did).
  std::string FirstShowing(const std::string& text) const;
  std::string CurrentDrive();
  std::string CurrentDir();

  // Every distinct screen seen at an input poll, in order.
  std::vector<std::string> screens;

  testsupport::TempDir c, d;
  std::unique_ptr<testsupport::AttachedMachine> machine;
};

}  // namespace dialogtest
