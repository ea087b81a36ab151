// The dialog's frame: the default drive check before it, the starting drive and directory made
// current again after it, and the change to a typed path.
#include <cctype>
#include <string>

#include "dialog/dialog.h"
#include "dialog/messages.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/machine.h"

namespace dialog {
namespace {

// Doubles as the starting value of a status: if it is still there after a step, the step never
// stored a result.
const std::string kNotReady = "NOT READY";

void ShowPathMessage(const std::string& text) {
  ShowMessage(9, 1, 16, 37, 4, {{2, 2, 15, text}}, {4, 7, 4, "OK", 15, 3});
}

}  // namespace

void ChooseFile() {
  const std::string drive = platform::GetCurrentDrive();
  Shared.NotReadyDrive = drive;
  std::string status = kNotReady;
  Shared.IgnoreAllowed = 1;
  platform::Step([&] { status = platform::GetCurrentDir(""); });
  Shared.IgnoreAllowed = 0;
  if (status == kNotReady) {
    ShowMessage(3, 1, 10, 43, 9,
                {{2, 2, 15, "Default drive could not be made ready"},
                 {3, 2, 15, "Program terminating ..."}},
                {5, 7, 6, "BYE!", 15, 4});
    return;
  }

  FileDialog();

  // Set again because ChangePath overwrites this shared field with the drive of each path it is
  // given.
  Shared.NotReadyDrive = drive;
  Shared.IgnoreAllowed = 1;
  int result = kNotRun;
  platform::Step([&] { result = platform::ChangeDir(drive + ":" + status); });
  if (result == kNotRun) return;
  if (result < 0) platform::EndProgram(1);
  if (platform::SelectDrive(drive) < 0) platform::EndProgram(1);
}

// Returns 0 on success, -1 for a drive letter out of range, -2 or -3 when the change never gave a
// result, and -4 when it failed.
int ChangePath(const std::string& path) {
  Shared.NotReadyDrive = platform::GetCurrentDrive();
  std::string typed;
  if (path.size() >= 2 && path[1] == ':') {
    typed = path.substr(0, 1);
    // For "b:\x" the checks use "B", while the message shows "b" as typed.
    Shared.NotReadyDrive =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
  }
  // An empty drive gives 0, which is below 'A' and so is refused by the range check.
  const int code =
      Shared.NotReadyDrive.empty() ? 0 : static_cast<unsigned char>(Shared.NotReadyDrive[0]);
  // With a DriveCount of 3 the last letter accepted is 'A' + 2, so "C" passes and "D" is refused.
  if (code < 'A' || code > 'A' + Shared.DriveCount - 1) {
    ShowPathMessage("Invalid drive letter specified: " + typed);
    return -1;
  }
  const SingleFloppyGuard floppy(Shared.NotReadyDrive);
  Shared.IgnoreAllowed = 1;
  int result = kNotRun;
  platform::Step([&] { result = platform::ChangeDir(path); });
  Shared.IgnoreAllowed = 0;
  if (result == kNotRun) {
    floppy.Restore();
    // -3 means the path was on a drive other than the current one, -2 that it was on the current
    // one.
    return Shared.NotReadyDrive != platform::GetCurrentDrive() ? -3 : -2;
  }
  if (result < 0) {
    ShowPathMessage(result == -1 ? "Invalid dir name specified" : "Could not change dir");
    return -4;
  }
  if (platform::SelectDrive(Shared.NotReadyDrive) < 0) platform::EndProgram(1);
  return 0;
}

}  // namespace dialog
