// The window kit's module-wide tables and variables, with their values before start-up.
#include "kit/kit.h"

namespace kit {

int MaxWindows = 0;
int MaxTextWins = 0;
int MaxButtons = 0;
int MaxTextLines = 0;

int CurrentSlot = 0;
int WindowCount = 0;
int HandleCounter = 0;
int MaxForeColor = 15;
int MousePresent = 0;
int MouseColScale = 8;
int MouseRowScale = 8;
int MouseScreenMask = 0;
int MouseCursorMask = 0x0F18;
int TitleLeftJoin = 180;
int TitleRightJoin = 195;
int ScrollUpChar = 24;
int ScrollDownChar = 25;
int ScrollTrackChar = 177;
int ScrollThumbChar = 254;
int CloseBoxChar = 22;
int ThumbDragCursorChar = 240;
std::string CheckedText = " [X] ";
std::string UncheckedText = " [ ] ";
int AboutBoxOpen = 0;
int VideoPageOffset = 0;

Table<int> WindowTable;
Table<int> SlotHandle;
Table<int> StackOrder;
Table<uint16_t> SavedScreen;
Table<int> CellOwner;
Table<uint16_t> ComposeCells;
Table<int> ComposeShadow;
Table<uint16_t> OutlineSave;
Table<std::string> ScrollText;
Table<int> ScrollTextOwner;
Table<int> ButtonTable;
Table<std::string> ButtonLabels;
Table<int> HotKeyTable;

}  // namespace kit
