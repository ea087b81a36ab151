// The file selection dialog: a browser over drives, directories and GIF files that yields the
// path of the picture to convert, and the drive and directory changes it makes.
#pragma once

#include <string>
#include <vector>

namespace dialog {

// Program-wide state shared by the program driver and the dialog.
extern std::string ChosenFile;     // path of the chosen GIF file; empty when none was chosen
extern int DriveCount;             // drive letters A .. A + DriveCount - 1 are offered
extern int SingleFloppy;           // -1 when the machine has exactly one floppy drive
extern std::string NotReadyDrive;  // the drive of the next access that may fail
extern int IgnoreAllowed;          // 1 while a failing drive access may be skipped
// Puts the five back to their start-up values (a run starts with them so).
void ResetSharedState();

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
