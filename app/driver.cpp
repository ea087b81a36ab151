// The program driver: the shared state of the file dialog, the adapter check, the title screen
// and the handlers that end the program with a message.
#include "app/driver.h"

#include <array>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace app {

std::string ChosenFile;
int DriveCount = 0;
int SingleFloppy = 0;
std::string NotReadyDrive;
int IgnoreAllowed = 0;

namespace {

using platform::Console::PrintLine;

struct DisplayCode {
  int code;
  int adapterClass;
};

// Active display codes of the BIOS display combination call.
constexpr std::array<DisplayCode, 8> kDisplayClasses = {{
    {0x01, 1},  // monochrome adapter
    {0x02, 2},  // CGA
    {0x04, 3},  // EGA, colour monitor
    {0x05, 1},  // EGA, monochrome monitor
    {0x07, 1},  // VGA, monochrome monitor
    {0x08, 4},  // VGA, colour monitor
    {0x0A, 5},  // MCGA, digital colour monitor
    {0x0B, 1},  // MCGA, monochrome monitor
}};

}  // namespace

int DetectAdapter() {
  // B4h: the CRT controller of a monochrome adapter answers at port 3B4h.
  if (platform::PeekByte(0, 0x463) == 0xB4) {
    return 1;
  }
  int video = 0x10;
  platform::InRegs.ax = 0x1A00;
  platform::SoftwareInterrupt(video, platform::InRegs, platform::OutRegs);
  if ((platform::OutRegs.ax & 0xFF) == 0x1A) {
    const int active = platform::OutRegs.bx & 0xFF;
    for (const DisplayCode& d : kDisplayClasses) {
      if (d.code == active) {
        return d.adapterClass;
      }
    }
    return 99;
  }
  platform::InRegs.ax = 0x1200;
  platform::InRegs.bx = 0x0010;
  platform::SoftwareInterrupt(video, platform::InRegs, platform::OutRegs);
  if (platform::OutRegs.bx >> 8 == 1) {
    return 1;
  }
  if ((platform::OutRegs.bx & 0xFF) == 0x10) {
    return 99;
  }
  return 3;
}

void Main() {
  // 1. Only an EGA or VGA with a colour monitor will do.
  const int adapter = DetectAdapter();
  if (adapter != 3 && adapter != 4) {
    platform::Console::Beep();
    PrintLine();
    PrintLine("Sorry, this program requires a VGA or better monitor.");
    PrintLine();
    platform::EndProgram(1);
  }

  // 2. From here on a drive that is not ready asks the user.
  platform::SetErrorHandler(DiskNotReadyHandler);

  // 3. Title screen.
  platform::Console::SetTextMode();
  platform::Console::SetWidth(80, 25);
  platform::Console::Clear();
  PrintLine("KORVAN");
  PrintLine("Written by the KORVAN team");
  PrintLine("Picture conversion routines: with thanks to the designers of the GIF87a format");
  PrintLine("Window kit: with thanks to the contributors of the KORVAN window kit");
  PrintLine();
  PrintLine("Press any key to continue...");
  while (platform::Console::ReadKey().empty()) {
  }

  // ---- INTEGRATION POINT ----------------------------------------------------------------
  // Steps 4 to 18 (kit limits and start, drive census, single-floppy test, desktop, file
  // dialog and the conversion pipeline) are wired in here. Until then the run ends normally.
  // ---------------------------------------------------------------------------------------
}

void VgaRequiredHandler() {
  PrintLine("Sorry, this program requires a VGA adapter.");
  platform::Console::Sleep(3);
  platform::EndProgram(1);
}

void InvalidNameHandler() {
  PrintLine("Invalid file name.");
  platform::Console::Sleep(3);
  platform::EndProgram(1);
}

}  // namespace app
