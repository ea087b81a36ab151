// The program driver: the program's entry, its shared state and its error handlers.
#pragma once

#include <string>

#include "pc/pc.h"

namespace app {

// The state the driver shares with the file dialog lives with the dialog (dialog::Shared),
// which the driver calls.

// The program entry: runs from the adapter check to the end. Ends through
// platform::EndProgram or by returning after the last stage.
void Main();

// Runs the program on the machine from start to end and gives its exit status: 0 a normal end
// after the last stage, 1 an end on a message or an error. What the host throws out of a poll
// (to stop the run) passes through.
int Run(pc::Pc& machine);

int DetectAdapter();
void DiskNotReadyHandler();
void VgaRequiredHandler();
void InvalidNameHandler();

}  // namespace app
