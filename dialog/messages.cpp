// Message windows shared by the dialog and the drive and directory changes.
#include "dialog/messages.h"

#include "kit/kit.h"
#include "platform/console.h"

namespace dialog {

// Shows one-button message windows through the kit and blocks until an event arrives. ShowMessage
// opens its window with OpenWindow, fills it, waits in WaitOneEvent and closes it again, so its
// callers go on only once the message is gone.
int OpenWindow(int top, int left, int bottom, int right, int background, int foreground,
               int frameStyle, int closeBoxColour, int closeBox, int kind) {
  return kit::Blankwin(top, left, bottom, right, background, foreground, frameStyle, closeBoxColour,
                       closeBox, kind);
}

int WaitOneEvent(int& event) {
  // Cleared first, so a code left from an earlier wait is not handed to the kit.
  event = 0;
  return kit::WaitForEvent(event);
}

void ShowMessage(int top, int left, int bottom, int right, int background,
                 const std::vector<MessageText>& texts, const MessageButton& button,
                 const MessageTitle& title) {
  platform::Console::Beep();
  OpenWindow(top, left, bottom, right, background, 15, 1, 15, 0, 2);
  for (const auto& t : texts) kit::WindowPrint(t.rowOffset, t.columnOffset, t.colour, t.text);
  kit::CreateButton(button.rowOffset, button.columnOffset, button.width, button.label,
                    button.foreground, button.background, 1);
  if (!title.text.empty()) kit::SetWindowTitle(title.text, title.foreground, title.background);
  int event = 0;
  // Neither the event code nor the returned handle is looked at: whichever event ends the wait
  // dismisses the message.
  WaitOneEvent(event);
  kit::CloseWindow();
}

}  // namespace dialog
