// Window items: push buttons, window text, titles, text fields, and the kit's about box.
#pragma once

#include <string>

namespace kit {

// Push button in the current window; returns the item number or a negative code.
int CreateButton(int rowOffset, int columnOffset, int width, const std::string& label,
                 int foreground, int background, int style);
// Static text in the current window; returns 0 or a negative code.
int WindowPrint(int rowOffset, int columnOffset, int foreground, const std::string& text);
// Title of the current window; returns 0, 2, 3 or 4.
int SetWindowTitle(const std::string& title, int foreground, int background);

// Resting look of a push button or check box (with its 3-D shadow).
void ShowButton(int item);
// Face look: 1 normal colours, anything else the colours exchanged (the focus look).
void DrawButton(int item, int look);
// Draws a title item again over the current window's top frame row.
void RedrawWindowTitle(int item);

// Text field in the current window. Negative rowOffset, columnOffset and width select the
// scrolling, end-showing and masked forms and are made positive in the caller's variables.
int CreateTextField(int& rowOffset, int& columnOffset, int& width, const std::string& text,
                    int foreground, int background);
// Draws a text field or static text again.
void RedrawTextField(int item);
// Edits a text field until an ending key; returns that key's code.
int EditTextField(int item);

// The kit's about box (Ctrl-A); does nothing while it is already open.
void ShowAboutBox();
// "2.4".
std::string KitVersion();

}  // namespace kit
