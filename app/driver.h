// The program driver: the program's entry, its shared state and its error handlers.
#pragma once

#include <string>

namespace app {

extern std::string ChosenFile;
extern int DriveCount;
extern int SingleFloppy;
extern std::string NotReadyDrive;
extern int IgnoreAllowed;

// The program entry: runs from the adapter check to the end. Ends through
// platform::EndProgram or by returning after the last stage.
void Main();

int DetectAdapter();
void DiskNotReadyHandler();
void VgaRequiredHandler();
void InvalidNameHandler();

}  // namespace app
