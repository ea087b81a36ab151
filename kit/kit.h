// The window kit's module-wide tables and variables, and its routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/interrupt.h"

namespace kit {

// A table with up to three dimensions. The first dimension starts at `first` (1 for almost
// every kit table, 0 for OutlineSave and the rows of HotKeyTable); the others start at 1.
// Element (a, b, c) lies next to (a + 1, b, c), so a row piece of cells is contiguous.
template <class T>
class Table {
 public:
  void Create(int n1, int n2 = 1, int n3 = 1, const T& fill = T{}, int first = 1) {
    first_ = first;
    n1_ = n1;
    n2_ = n2;
    n3_ = n3;
    data_.assign(static_cast<size_t>(n1) * n2 * n3, fill);
  }
  T& operator()(int a, int b = 1, int c = 1) { return data_.at(Index(a, b, c)); }
  const T& operator()(int a, int b = 1, int c = 1) const { return data_.at(Index(a, b, c)); }
  T* Row(int a, int b = 1, int c = 1) { return &data_.at(Index(a, b, c)); }
  void Fill(const T& v) { data_.assign(data_.size(), v); }
  int First() const { return first_; }
  int Size1() const { return n1_; }
  int Size2() const { return n2_; }
  int Size3() const { return n3_; }
  bool Empty() const { return data_.empty(); }

 private:
  size_t Index(int a, int b, int c) const {
    return (static_cast<size_t>(c - 1) * n2_ + static_cast<size_t>(b - 1)) * n1_ +
           static_cast<size_t>(a - first_);
  }
  std::vector<T> data_;
  int first_ = 1, n1_ = 0, n2_ = 0, n3_ = 0;
};

// Limits, set by the program before InitWindowKit.
extern int MaxWindows;
extern int MaxTextWins;
extern int MaxButtons;
extern int MaxTextLines;

// Kit variables.
extern int CurrentSlot;
extern int WindowCount;
extern int HandleCounter;
using platform::BrightBackgrounds;
using platform::MaxBackColor;
using platform::ScreenCols;
using platform::ScreenRows;
extern int MaxForeColor;
extern int MousePresent;
extern int MouseColScale;
extern int MouseRowScale;
extern int MouseScreenMask;
extern int MouseCursorMask;
extern int TitleLeftJoin;
extern int TitleRightJoin;
extern int ScrollUpChar;
extern int ScrollDownChar;
extern int ScrollTrackChar;
extern int ScrollThumbChar;
extern int CloseBoxChar;
extern int ThumbDragCursorChar;
extern std::string CheckedText;
extern std::string UncheckedText;
extern int AboutBoxOpen;
extern int VideoPageOffset;

// Tables.
extern Table<int> WindowTable;           // (slot, field 1..22)
extern Table<int> SlotHandle;            // (slot)
extern Table<int> StackOrder;            // (position)
extern Table<uint16_t> SavedScreen;      // (column, row, slot): cell words
extern Table<int> CellOwner;             // (column, row, slot)
extern Table<uint16_t> ComposeCells;     // (column, row)
extern Table<int> ComposeShadow;         // (column, row)
extern Table<uint16_t> OutlineSave;      // (index 0..2 * ScreenRows + 2 * ScreenCols)
extern Table<std::string> ScrollText;    // (store, line)
extern Table<int> ScrollTextOwner;       // (store)
extern Table<int> ButtonTable;           // (item, field 1..12)
extern Table<std::string> ButtonLabels;  // (item)
extern Table<int> HotKeyTable;           // (row 0..0, column 1..2)

// WindowTable fields.
enum WindowField {
  kTop = 1,
  kLeft = 2,
  kBottom = 3,
  kRight = 4,
  kBackground = 5,
  kForeground = 6,
  kFrameStyle = 7,
  kCloseBoxColour = 8,
  kFirstLine = 9,
  kTextTop = 10,
  kTextLeft = 11,
  kTextBottom = 12,
  kTextRight = 13,
  kCurrentRow = 14,
  kCurrentLine = 15,
  kFocusItem = 16,
  kLineCount = 17,
  kTextStore = 18,
  kKind = 19,
  kCreatedHeight = 20,
  kFlags = 21,
  kCreatedWidth = 22,
};

// ButtonTable fields.
enum ButtonField {
  kOwner = 1,
  kRow = 2,
  kColumn = 3,
  kWidth = 4,
  kItemForeground = 5,
  kItemBackground = 6,
  kStyle = 7,
  kItemKind = 8,
  kRowOffset = 9,
  kColumnOffset = 10,
  kFirstShown = 11,
  kFieldFlags = 12,
};

// Item kinds (ButtonTable field 8).
enum ItemKind { kPushButton = 1, kTextField = 2, kCheckBox = 3, kStaticText = 4 };

// Events (KitEvent codes).
inline constexpr int EventCancel = 1;
inline constexpr int EventListChoice = 2;
inline constexpr int EventButton = 3;
inline constexpr int TimeoutRequest = -999;

void InitWindowKit();

}  // namespace kit

// The kit's routines, one header per concern.
#include "kit/drag.h"        // moving and resizing windows with the mouse
#include "kit/events.h"      // the event loop: keyboard, mouse, items, scroll bars
#include "kit/items.h"       // buttons, window text, titles, text fields, about box
#include "kit/scrolltext.h"  // scroll-text windows
#include "kit/windows.h"     // open, frame, save and restore, close; focus and stacking
