// Small message windows of the dialog: a beep, a framed window with texts and one button,
// one event, closed again.
#pragma once

#include <string>
#include <vector>

namespace dialog {

struct MessageText {
  int rowOffset;
  int columnOffset;
  int colour;
  std::string text;
};

struct MessageButton {
  int rowOffset;
  int columnOffset;
  int width;
  std::string label;
  int foreground;
  int background;
};

struct MessageTitle {
  std::string text;  // empty: no title
  int foreground = 0;
  int background = 0;
};

// Opens a window (Blankwin arguments, no close box, kind 2), writes the texts, adds the button
// (with its 3-D shadow), sets the title, waits for one event and closes the window.
void ShowMessage(int top, int left, int bottom, int right, int background,
                 const std::vector<MessageText>& texts, const MessageButton& button,
                 const MessageTitle& title = {});

// Blankwin with values instead of variables; returns its result.
int OpenWindow(int top, int left, int bottom, int right, int background, int foreground,
               int frameStyle, int closeBoxColour, int closeBox, int kind);

// One event of the kit's loop; returns the handle of the window current afterwards.
int WaitOneEvent(int& event);

}  // namespace dialog
