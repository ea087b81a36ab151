// The state the program driver and the dialog share.
#include "dialog/dialog.h"

namespace dialog {

std::string ChosenFile;
int DriveCount = 0;
int SingleFloppy = 0;
std::string NotReadyDrive;
int IgnoreAllowed = 0;

void ResetSharedState() {
  ChosenFile.clear();
  DriveCount = 0;
  SingleFloppy = 0;
  NotReadyDrive.clear();
  IgnoreAllowed = 0;
}

}  // namespace dialog
