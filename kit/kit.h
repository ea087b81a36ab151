// The window kit's module-wide tables and variables, and its routines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/interrupt.h"

namespace kit {

// A table with up to three dimensions. The first dimension starts at `first` (1 for almost
// every kit table, 0 for OutlineSave and the rows of HotKeyTable); the others start at 1.
// Element (a, b, c) lies next to (a + 1, b, c), so a row piece of cells is contiguous.
//
// Every element holds the fill value from Create on, but the memory of a page of elements is
// only filled when one of them is first reached: most of the saved screens and cell owners of
// the window slots a run never opens are never touched, and cost neither the filling nor the
// page faults.
template <class T>
class Table {
 public:
  Table() = default;
  ~Table() { Release(); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  void Create(int n1, int n2 = 1, int n3 = 1, const T& fill = T{}, int first = 1) {
    Release();
    first_ = first;
    n1_ = n1;
    n2_ = n2;
    fill_ = fill;
    size_ = static_cast<size_t>(n1) * n2 * n3;
    const size_t blocks = (size_ + kBlock - 1) / kBlock;
    storage_ = static_cast<T*>(::operator new(blocks* kBlock * sizeof(T)));
    ready_.assign(blocks, false);
  }
  T& operator()(int a, int b = 1, int c = 1) { return At(Index(a, b, c)); }
  const T& operator()(int a, int b = 1, int c = 1) const { return At(Index(a, b, c)); }
  int First() const { return first_; }
  int Size1() const { return n1_; }

 private:
  // About a page of elements.
  static constexpr size_t kBlockBytes = 4096;
  static constexpr size_t kBlock = sizeof(T) >= kBlockBytes ? 1 : kBlockBytes / sizeof(T);

  size_t Index(int a, int b, int c) const {
    return (static_cast<size_t>(c - 1) * n2_ + static_cast<size_t>(b - 1)) * n1_ +
           static_cast<size_t>(a - first_);
  }
  T& At(size_t i) const {
    if (i >= size_) throw std::out_of_range("kit table index out of range");
    const size_t block = i / kBlock;
    if (!ready_[block]) Fill(block);
    return storage_[i];
  }
  void Fill(size_t block) const {
    const size_t end = std::min(size_, (block + 1) * kBlock);
    std::uninitialized_fill(storage_ + block * kBlock, storage_ + end, fill_);
    ready_[block] = true;
  }
  void Release() {
    if (!storage_) return;
    for (size_t block = 0; block < ready_.size(); ++block) {
      if (ready_[block]) {
        std::destroy(storage_ + block * kBlock, storage_ + std::min(size_, (block + 1) * kBlock));
      }
    }
    ::operator delete(storage_);
    storage_ = nullptr;
    ready_.clear();
    size_ = 0;
  }

  T* storage_ = nullptr;
  size_t size_ = 0;
  mutable std::vector<bool> ready_;
  T fill_{};
  int first_ = 1, n1_ = 0, n2_ = 0;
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
  kTextColour = 8,  // the close box, a list's lines and thumb, cells a pressed button uncovers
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
  kKind = 19,  // WindowKind; negative: no shadow
  kCreatedHeight = 20,
  kFlags = 21,  // WindowFlag bits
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
  kFirstShown = 11,  // text fields: the first character shown
  kRingNext = 11,    // check boxes: the next member of the radio ring, 0 in none
  kFieldFlags = 12,  // text fields: TextFieldFlag bits
};

// Window kinds (|WindowTable field 19|): how the window treats presses and keys that would take
// the focus elsewhere.
enum WindowKind {
  kOrdinaryWindow = 1,  // a click on another window, or Ctrl+Page Up, gives it the focus
  kModalWindow = 2,     // keeps the focus
  kPopUpWindow = 3,     // a left press outside it, or Ctrl+Page Up, cancels
  kBackdropWindow = 4,  // keeps the focus, is never raised, has no close box, ignores presses
};

// WindowTable field 21 bits.
enum WindowFlag {
  kMovable = 1,
  kResizable = 2,
  kMovableAndResizable = kMovable | kResizable,
  kShrunk = 4,  // shrunk to its smallest size by both buttons
};

// Item kinds (ButtonTable field 8).
enum ItemKind { kPushButton = 1, kTextField = 2, kCheckBox = 3, kStaticText = 4 };

// Text field flag bits (ButtonTable field 12).
enum TextFieldFlag { kMasked = 1, kShowsEnd = 2, kScrolling = 4 };

// How far ScrollTextDown and ScrollTextUp move the current line.
enum ScrollMode {
  kByLines = 1,  // count lines
  kByPage = 2,   // a page of count lines: the view moves
  kToEnd = 3,    // to the last or the first line
};

// Mouse button bits, as the driver reports the buttons down.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

// Waits, in timer ticks.
inline constexpr int kPressedLookTicks = 4;  // a button shown pressed after Enter
inline constexpr int kSecondPressTicks = 4;  // the wait for a second press (double click)
inline constexpr int kRepeatDelayTicks = 3;  // a held arrow or track cell before it repeats
inline constexpr int kTrackRepeatTicks = 2;  // between the pages of a held track cell
inline constexpr int kTimeoutTicks = 9;      // a timed poll of WaitForEvent

// Events (KitEvent codes).
inline constexpr int EventCancel = 1;
inline constexpr int EventListChoice = 2;
inline constexpr int EventButton = 3;
inline constexpr int TimeoutRequest = -999;

// One window's record as read from its WindowTable row, with the values derived from it.
struct WindowRecord {
  int top = 0, left = 0, bottom = 0, right = 0;                  // the frame (fields 1..4)
  int background = 0, foreground = 0;                            // fields 5, 6
  int frameStyle = 0;                                            // field 7: > 0 a scroll bar
  int textColour = 0;                                            // field 8
  int firstLine = -1;                                            // field 9: -1 without scroll text
  int textTop = 0, textLeft = 0, textBottom = 0, textRight = 0;  // fields 10..13
  int lineCount = 0;                                             // field 17
  int textStore = 0;                                             // field 18
  int visibleLines = 0;                                          // text rows shown
  int textWidth = 0;                                             // characters shown per line
  int innerHeight = 0;  // frame rows between the top and bottom frame lines: the track
  bool HasScrollText() const { return firstLine != -1; }
  bool HasScrollBar() const { return frameStyle > 0; }
  // The first line shown when the view is at the end of the text.
  int LastTop() const { return lineCount - visibleLines + 1; }
  // The frame, and the text area of a list, moved by rows and columns.
  void Shift(int rows, int columns);
};

// The record of the window in slot (1..MaxWindows).
WindowRecord ReadWindow(int slot);

void InitWindowKit();

}  // namespace kit

// The kit's routines, one header per file.
#include "kit/about.h"       // the about box
#include "kit/buttons.h"     // push buttons, window text, titles
#include "kit/drag.h"        // moving and resizing windows with the mouse
#include "kit/events.h"      // the event loop: keys, focus loop, window switch
#include "kit/focus.h"       // raising windows, moving the item focus
#include "kit/keyboard.h"    // key codes, the keyboard drain, hot keys
#include "kit/mouse.h"       // the event loop's mouse steps, pressed looks
#include "kit/screen.h"      // screen cells, shadows, mouse cursor and cells
#include "kit/scrolltext.h"  // scroll-text windows
#include "kit/textfield.h"   // text fields and their line editor
#include "kit/windows.h"     // open, frame, save and restore, close
