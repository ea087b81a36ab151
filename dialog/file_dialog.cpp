// The file dialog: its five windows, the three lists, and the events it acts on.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/messages.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace dialog {
namespace {

using List = std::vector<std::string>;  // 1-based, element 0 unused

const std::string kNotReady = "NOT READY";
const std::string kNone = "<NONE>";
const std::string kIncomplete = "(Incomplete List)";

List OneEmptyLine() {
  return List{"", ""};
}

struct DialogState {
  int mainHandle = 0, drivesHandle = 0, dirsHandle = 0, filesHandle = 0, pathHandle = 0;
  int pathField = 0, chgDirButton = 0, okButton = 0, cancelButton = 0;
  std::string startDrive;
  std::string directory;
  bool notReady = false;
  List list;
};

// The directory text of the current drive, or "NOT READY" when the read was skipped after a
// not-ready error.
std::string ProbeCurrentDir() {
  Shared.IgnoreAllowed = 1;
  std::string text = kNotReady;
  platform::Step([&] { text = platform::GetCurrentDir(""); });
  Shared.IgnoreAllowed = 0;
  return text;
}

// Fills the list from a directory listing; false when the listing failed and the error was
// shown (the dialog then closes).
bool ReadList(int mode, const std::string& pattern, const std::string& what, List& list) {
  const int n = platform::ListDirectory(mode, pattern, list);
  const int dosCode = static_cast<int16_t>(platform::OutRegs.ax);
  if (n == -2) {
    list = List{"", kNone};
  } else if (n < 0) {
    ShowMessage(14, 6, 21, 52, 5,
                {{2, 4, 15,
                  "Unknown error reading " + what + ": " + platform::Console::NumberText(dosCode)}},
                {4, 14, 4, "OK", 15, 3});
    return false;
  }
  SortNames(list);
  return true;
}

bool ReadDirs(List& list) {
  return ReadList(1, "*.*", "sub-dirs", list);
}
bool ReadFiles(List& list) {
  return ReadList(2, "*.GIF", "files", list);
}

// Makes the window with this handle current; returns its slot (-1 when it is not open).
int Focus(int handle) {
  int slot = -1;
  if (kit::FindSlot(handle, slot)) kit::NewFocusWindow(slot);
  return slot;
}

// The text of a list window's current line.
std::string CurrentLine(int handle) {
  int slot = -1;
  if (!kit::FindSlot(handle, slot)) return "";
  const int store = kit::WindowTable(slot, kit::kTextStore);
  const int line = kit::WindowTable(slot, kit::kCurrentLine);
  if (store < 1 || line < 1) return "";
  return kit::ScrollText(store, line);
}

int CurrentLineNumber(int handle) {
  int slot = -1;
  if (!kit::FindSlot(handle, slot)) return 0;
  return kit::WindowTable(slot, kit::kCurrentLine);
}

void CloseDialog(DialogState& d) {
  platform::Console::SetTextPalette(4, 57);
  for (const int handle :
       {d.pathHandle, d.filesHandle, d.dirsHandle, d.drivesHandle, d.mainHandle}) {
    int slot = -1;
    if (kit::FindSlot(handle, slot)) {
      kit::NewFocusWindow(slot);
      kit::CloseWindow();
    }
  }
  platform::Console::SetTextPalette(4, 4);
}

// The lists and the path field read again, from the dirs list on. False when a list could not
// be read and the dialog was closed.
bool RefreshLists(DialogState& d) {
  d.list = OneEmptyLine();
  if (!d.notReady && !ReadDirs(d.list)) {
    CloseDialog(d);
    return false;
  }
  Focus(d.dirsHandle);
  kit::RefreshScrollText(d.list);
  if (!d.notReady) {
    d.list = OneEmptyLine();
    if (!ReadFiles(d.list)) {
      CloseDialog(d);
      return false;
    }
  }
  Focus(d.filesHandle);
  kit::RefreshScrollText(d.list);
  d.list.clear();
  Focus(d.pathHandle);
  kit::ButtonLabels(d.pathField) = Shared.NotReadyDrive + ":" + d.directory;
  kit::RedrawTextField(d.pathField);
  return true;
}

bool Refresh(DialogState& d) {
  Shared.NotReadyDrive = platform::GetCurrentDrive();
  d.directory = ProbeCurrentDir();
  d.notReady = d.directory == kNotReady;
  return RefreshLists(d);
}

// Builds the dialog; false when a list could not be read (the dialog is closed again).
bool Build(DialogState& d) {
  d.startDrive = platform::GetCurrentDrive();
  Shared.NotReadyDrive = d.startDrive;
  d.directory = ProbeCurrentDir();
  d.notReady = d.directory == kNotReady;

  platform::Console::SetTextPalette(4, 57);
  d.mainHandle = OpenWindow(1, 10, 24, 46, -4, 1, 2, 15, 0, 4);
  kit::WindowPrint(22, 10, 15, "Double Click File");
  kit::WindowPrint(23, 4, 15, " Or Select File and Click OK ");

  d.list = List{""};
  for (int i = 1; i <= Shared.DriveCount; ++i) {
    d.list.push_back(std::string("[-") + static_cast<char>(64 + i) + "-]");
  }
  d.drivesHandle = kit::OpenScrollWindow(16, 33, 22, 46, -9, 15, 1, 15, d.list, 2, 3, 5, 11, 0, -1);
  kit::SetWindowTitle("DRIVES", 14, 9);
  d.list = OneEmptyLine();

  if (!d.notReady && !ReadDirs(d.list)) {
    CloseDialog(d);
    return false;
  }
  d.dirsHandle = kit::OpenScrollWindow(7, 33, 15, 46, -9, 15, 1, 15, d.list, 2, 3, 7, 11, 0, -1);
  kit::SetWindowTitle("DIRS", 14, 9);

  if (!d.notReady) {
    d.list = OneEmptyLine();
    if (!ReadFiles(d.list)) {
      CloseDialog(d);
      return false;
    }
  }
  d.filesHandle = kit::OpenScrollWindow(7, 10, 22, 32, -9, 15, 1, 15, d.list, 2, 3, 14, 19, 0, -1);
  kit::SetWindowTitle("SELECT FILES", 14, 9);
  d.list.clear();

  d.pathHandle = OpenWindow(1, 10, 6, 46, -9, 15, 1, 15, 0, -1);
  kit::SetWindowTitle("PATH", 14, 9);
  int row = -1, column = -2, width = 33;
  d.pathField = kit::CreateTextField(row, column, width, d.startDrive + ":" + d.directory, 15, 1);
  d.chgDirButton = kit::CreateButton(3, 3, 9, "Chg Dir", 15, 4, 1);
  d.okButton = kit::CreateButton(3, 14, 4, "OK", 15, 4, 1);
  d.cancelButton = kit::CreateButton(3, 20, 8, "Cancel", 15, 4, 1);
  platform::Console::SetTextPalette(4, 4);
  return true;
}

// False when the dialog ended (a list could not be read).
bool ChangeDrive(DialogState& d) {
  const std::string letter(1, static_cast<char>(64 + CurrentLineNumber(d.drivesHandle)));
  Shared.NotReadyDrive = letter;
  const SingleFloppyGuard floppy(letter);
  Shared.IgnoreAllowed = 1;
  std::string probe = kNotReady;
  platform::Step([&] { probe = platform::GetCurrentDir(letter); });
  Shared.IgnoreAllowed = 0;
  // A drive DOS does not know answers with a code instead of a directory ("-2"); the census
  // can offer such a letter (a gap below the last usable one), and switching to it would end
  // the program, so it is refused with a beep like a skipped probe.
  const bool unknownDrive = probe != kNotReady && !probe.empty() && probe[0] == '-';
  if (probe == kNotReady || unknownDrive) {
    floppy.Restore();
    if (unknownDrive) platform::Console::Beep();
    return true;
  }
  if (platform::SelectDrive(letter) < 0) platform::EndProgram(1);
  return Refresh(d);
}

bool ChangeDirectory(DialogState& d) {
  const std::string name = CurrentLine(d.dirsHandle);
  if (name == "." || name == kNone || name == kIncomplete) return true;
  Shared.NotReadyDrive = platform::GetCurrentDrive();
  int result = kNotRun;
  Shared.IgnoreAllowed = 1;
  platform::Step([&] { result = platform::ChangeDir(name); });
  Shared.IgnoreAllowed = 0;
  if (result == kNotRun) return true;
  if (result == 0) return Refresh(d);
  ShowMessage(1, 13, 8, 61, 4,
              {{2, 2, 15, "Could not change into the selected directory:"}, {3, 2, 14, name}},
              {5, 7, 4, "OK", 15, 3}, {" ERROR ", 4, 15});
  return true;
}

bool ChangeToTypedPath(DialogState& d) {
  const int r = ChangePath(kit::ButtonLabels(d.pathField));
  if (r == -2) {
    d.directory = kNotReady;
    d.notReady = true;
    return RefreshLists(d);
  }
  return Refresh(d);
}

// True when a file was chosen.
bool Choose(DialogState& d) {
  Shared.NotReadyDrive = platform::GetCurrentDrive();
  const std::string dir = ProbeCurrentDir();
  d.notReady = dir == kNotReady;
  std::string full = Shared.NotReadyDrive + ":" + dir;
  if (kit::ButtonLabels(d.pathField) != full && !d.notReady) {
    ShowMessage(6, 1, 17, 57, 4,
                {{2, 2, 15, "Ambiguous path name detected - files NOT processed."},
                 {3, 2, 15, "Above path does not match current drive & dir:"},
                 {4, 2, 14, full},
                 {6, 2, 15, "If necessary, use the Chg Dir button to change paths."},
                 {7, 2, 15, "Then use the GO button to process selected files."}},
                {9, 7, 4, "OK", 15, 3});
    d.notReady = true;
  }
  if (d.notReady) return false;
  if (dir != "\\") full += "\\";
  const std::string name = CurrentLine(d.filesHandle);
  if (name == kNone || name == kIncomplete) {
    ShowMessage(17, 1, 24, 37, 4, {{2, 2, 15, "No files were selected."}}, {5, 7, 4, "OK", 15, 3});
    return false;
  }
  SetChosenFile(full, name);
  return true;
}

}  // namespace

void SortNames(std::vector<std::string>& list) {
  int last = 0;
  for (int i = static_cast<int>(list.size()) - 1; i >= 1; --i) {
    if (!list[i].empty()) {
      last = i;
      break;
    }
  }
  // The order of an exchange sort by character codes over 1 .. last: names that compare equal
  // are the same text, so any sort by the same comparison gives the very same list.
  if (last > 1) std::sort(list.begin() + 1, list.begin() + last + 1);
}

void SetChosenFile(const std::string& directoryPart, const std::string& name) {
  Shared.ChosenFile = directoryPart + name;
}

void FileDialog() {
  DialogState d;
  if (!Build(d)) return;
  for (;;) {
    int event = 0;
    const int h = WaitOneEvent(event);
    if (h == d.drivesHandle) {
      if (!ChangeDrive(d)) return;
    } else if (h == d.dirsHandle) {
      if (!ChangeDirectory(d)) return;
    } else if (h == d.filesHandle) {
      const std::string line = CurrentLine(d.filesHandle);
      if (line != kNone && line != kIncomplete && Choose(d)) return;
    } else if (h == d.pathHandle && event == kit::EventButton) {
      int slot = -1;
      kit::FindSlot(d.pathHandle, slot);
      const int item = slot > 0 ? kit::WindowTable(slot, kit::kFocusItem) : -1;
      if (item == d.okButton) {
        if (Choose(d)) return;
      } else if (item == d.cancelButton) {
        CloseDialog(d);
        return;
      } else if (item == d.chgDirButton) {
        if (!ChangeToTypedPath(d)) return;
      }
    }
  }
}

}  // namespace dialog
