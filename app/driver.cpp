// The program driver: the shared state of the file dialog, the adapter check, the title screen
// and the handlers that end the program with a message.
#include "app/driver.h"

#include <array>

#include "app/encode.h"
#include "app/gif.h"
#include "app/gifcore.h"
#include "app/palette.h"
#include "app/pilot.h"
#include "app/select.h"
#include "app/state.h"
#include "dialog/dialog.h"
#include "kit/kit.h"
#include "pc/bios_data.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace app {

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

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// 5. The drive census: DOS's count of letters, cut at the last letter that cannot be made
// current; the drive current at the start is made current again.
void CountDrives() {
  const std::string start = platform::GetCurrentDrive();
  const int letters = platform::SelectDrive(start);
  dialog::Shared.DriveCount = letters;
  for (int i = 1; i <= letters; ++i) {
    if (platform::SelectDrive(std::string(1, static_cast<char>('A' + i - 1))) < 0) {
      dialog::Shared.DriveCount = i - 1;
    }
  }
  platform::SelectDrive(start);
}

// 7. The desktop: dark shade blocks (178) in dark grey on bright white.
void PaintDesktop() {
  if (kit::MousePresent) platform::MouseHide();
  platform::Console::Clear();
  platform::SetColor(8, 15);
  const std::string row(80, static_cast<char>(178));
  for (int r = 1; r <= kit::ScreenRows; ++r) {
    platform::Console::Locate(r, 1);
    platform::Console::Print(row);
  }
  if (kit::MousePresent) platform::MouseShow();
}

}  // namespace

int DetectAdapter() {
  // B4h: the CRT controller of a monochrome adapter answers at port 3B4h.
  if (platform::PeekByte(0, pc::bios::kCrtPort) == 0xB4) {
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
  // Every run starts from the program's start-up state, however many ran before it.
  ResetRunState();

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

  // 4. The window kit.
  kit::MaxWindows = 10;
  kit::MaxButtons = 40;
  kit::MaxTextLines = 200;
  kit::MaxTextWins = 4;
  platform::Console::SetCursor(false);
  platform::Console::SetTextMode();
  kit::InitWindowKit();

  CountDrives();
  // 6. Bit 0: floppy drives installed; bits 6 and 7: their number less one.
  const int equipment = platform::PeekByte(0, pc::bios::kEquipment);
  dialog::Shared.SingleFloppy = (equipment & 0x01) != 0 && (equipment & 0xC0) == 0 ? -1 : 0;

  PaintDesktop();
  dialog::ChooseFile();

  // 9. Back to plain text mode for the picture's messages.
  if (kit::MousePresent) platform::MouseHide();
  platform::Console::SetColors(7, 0);
  platform::Console::SetTextMode();
  platform::Console::Clear();

  BuildDecoderTables();

  // 11. The path is used as chosen; only a path without any dot gets the extension.
  if (Trim(dialog::Shared.ChosenFile).empty()) platform::EndProgram(1);
  std::string path = dialog::Shared.ChosenFile;
  if (path.find('.') == std::string::npos) path += ".GIF";

  DecodeGif(path);

  int x = 0, y = 0;
  SelectArea(x, y);
  CapturePicture(x, y);

  platform::Console::SetTextMode();
  platform::Console::SetWidth(80, 0);
  CheckPalette();

  platform::Console::SetTextMode();
  platform::Console::SetWidth(80, 0);
  platform::Console::Clear();
  PrintLine("Converting picture...");
  EncodePicture();

  UpdatePilotFile();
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
