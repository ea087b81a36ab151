// Window items: push buttons, window text, titles, text fields, and the kit's about box.
#pragma once

#include <optional>
#include <string>

namespace kit {

// The fields an item creator stores in its ButtonTable entry. Not every creator writes the view
// position (field 11) and the field flags (field 12); std::nullopt leaves what an earlier item in
// that entry left.
struct ItemRecord {
  int owner;
  int row;
  int column;
  int width;
  int foreground;
  int background;
  int style;
  int kind;
  int rowOffset;
  int columnOffset;
  std::optional<int> firstShown;
  std::optional<int> fieldFlags;
};

// The first free ButtonTable entry (owner 0), or 0 when every entry is in use.
int FreeItem();
// Stores label and record in entry item.
void StoreItem(int item, const std::string& label, const ItemRecord& record);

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
