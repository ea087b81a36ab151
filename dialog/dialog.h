// The file selection dialog: a browser over drives, directories and GIF files that yields the
// path of the picture to convert, and the drive and directory changes it makes.
#pragma once

#include <string>
#include <vector>

namespace dialog {

// Program-wide state shared by the program driver and the dialog, with its start-up values.
struct SharedState {
  std::string ChosenFile;     // path of the chosen GIF file; empty when none was chosen
  int DriveCount = 0;         // drive letters A .. A + DriveCount - 1 are offered
  int SingleFloppy = 0;       // -1 when the machine has exactly one floppy drive
  std::string NotReadyDrive;  // the drive of the next access that may fail
  int IgnoreAllowed = 0;      // 1 while a failing drive access may be skipped
  bool operator==(const SharedState&) const = default;
};
extern SharedState Shared;

// What a ChangeDir result is set to before the call, which gives only 0, -1 or -2: still there
// afterwards, the call did not run (IGNORE after a not-ready drive skipped it).
inline constexpr int kNotRun = 1234;

// Points a single floppy drive at A or B (the DOS byte at 0000:0504, so that DOS asks for no
// diskette swap) while the drive is about to be read; does nothing for other letters or with
// two floppy drives. Restore puts the kept byte back, for an access that did not run.
class SingleFloppyGuard {
 public:
  explicit SingleFloppyGuard(const std::string& letter);
  void Restore() const;

 private:
  bool wrote_ = false;
  int kept_ = 0;
};

// Runs the dialog once, then makes the starting drive and directory current again.
void ChooseFile();
// The dialog itself: builds its windows and loops on the kit's events.
void FileDialog();
// Makes the drive and directory of a typed path current: 0, -1 bad drive letter, -2 / -3 not
// ready (the path's drive is / is not the current drive), -4 the directory was not changed.
int ChangePath(const std::string& path);
// Sorts by character codes over indices 1 .. the last non-empty entry (the order of an
// exchange sort, in O(n log n)).
void SortNames(std::vector<std::string>& list);
void SetChosenFile(const std::string& directoryPart, const std::string& name);

}  // namespace dialog
