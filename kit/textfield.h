// Text fields: creating and drawing them, and the line editor that runs while one has the focus.
#pragma once

#include <string>

namespace kit {

// Text field in the current window. Negative rowOffset, columnOffset and width select the
// scrolling, end-showing and masked forms and are made positive in the caller's variables.
int CreateTextField(int& rowOffset, int& columnOffset, int& width, const std::string& text,
                    int foreground, int background);
// Draws a text field or static text again.
void RedrawTextField(int item);
// Edits a text field until an ending key; returns that key's code.
int EditTextField(int item);

}  // namespace kit
