// Window items in general, and push buttons, static window text and window titles.
#pragma once

#include <optional>
#include <string>

namespace kit {

// The fields an item creator stores in its ButtonTable entry. Not every creator writes field 11
// (a text field's first character shown) and the field flags (field 12); std::nullopt leaves
// what an earlier item in that entry left.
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

// Whether item is an entry of ButtonTable (1..MaxButtons).
bool IsItem(int item);

// Whether item belongs to the window in slot, drawn or not.
bool OwnedBy(int item, int slot);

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

// The 3-D shadow of a raised push button or check box: half blocks in black on the window's
// background below its face and in the cell right of it.
inline constexpr int kUpperHalfBlock = 223;
inline constexpr int kLowerHalfBlock = 220;

// Where a label of the given width starts on a face starting at column: centred, rounded down.
int LabelColumn(int column, int width, const std::string& label);

}  // namespace kit
