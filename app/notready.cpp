// The disk-not-ready handler: a window naming the drive, with RETRY and, where the step may be
// skipped, IGNORE.
#include <cctype>
#include <string>

#include "app/driver.h"
#include "dialog/dialog.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/errors.h"

namespace app {

namespace {

constexpr int kDiskNotReady = 71;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void DiskNotReadyHandler() {
  if (platform::ErrorNumber() != kDiskNotReady) {
    // Without a handler the error is reported as untrapped.
    platform::SetErrorHandler(nullptr);
    return;
  }
  platform::Console::Beep();
  int left = 1, background = 4, foreground = 15, frameStyle = 1, closeBoxColour = 15, kind = 2;
  const int handle =
      kit::Blankwin(16, left, 23, 31, background, foreground, frameStyle, closeBoxColour, 0, kind);
  if (handle < 0) {
    // No window to ask in (every slot taken): the items and the closing would land on the
    // window below, so the error is reported as untrapped instead.
    platform::SetErrorHandler(nullptr);
    return;
  }
  kit::WindowPrint(2, 4, 15, "DRIVE " + UpperCase(dialog::Shared.NotReadyDrive) + ": NOT READY!");
  const int retry = kit::CreateButton(4, 4, 7, "RETRY", 15, 3, 1);
  int ignore = -1;
  if (dialog::Shared.IgnoreAllowed != 0) ignore = kit::CreateButton(4, 19, 8, "IGNORE", 15, 3, 1);

  // Only a button ends the wait: Esc and the other keys leave the window up.
  int event = 0;
  for (;;) {
    kit::WaitForEvent(event);
    if (event != kit::EventButton) continue;
    const int item = kit::WindowTable(kit::CurrentSlot, kit::kFocusItem);
    if (item != retry && item != ignore) continue;
    kit::CloseWindow();
    if (item == retry) {
      platform::Retry();
    } else {
      platform::ResumeNext();
    }
    return;
  }
}

}  // namespace app
