// The program driver: the program's entry, its shared state and its error handlers.
#pragma once

#include <string>

#include "dialog/dialog.h"

namespace app {

// The state the driver shares with the file dialog lives with the dialog.
using dialog::ChosenFile;
using dialog::DriveCount;
using dialog::IgnoreAllowed;
using dialog::NotReadyDrive;
using dialog::SingleFloppy;

// The program entry: runs from the adapter check to the end. Ends through
// platform::EndProgram or by returning after the last stage.
void Main();

int DetectAdapter();
void DiskNotReadyHandler();
void VgaRequiredHandler();
void InvalidNameHandler();

}  // namespace app
