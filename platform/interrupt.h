// The software-interrupt call, word and block memory routines, and the video, mouse and timer
// wrappers built on them.
#pragma once

#include <cstdint>

namespace platform {

// ax, bx, cx, dx, bp, si, di, flags, ds, es.
struct RegisterBlock {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

// The two blocks every wrapper shares.
extern RegisterBlock InRegs;
extern RegisterBlock OutRegs;

// Kit globals filled by the wrappers (the window kit names them too).
extern int BrightBackgrounds;
extern int MaxBackColor;
extern int ScreenCols;
extern int ScreenRows;

void SoftwareInterrupt(int& number, RegisterBlock& in, RegisterBlock& out);
int ReadWord(int segment, int offset);
void WriteWord(int segment, int offset, int value);
void BlockMove(int sourceSegment, int sourceOffset, int destSegment, int destOffset,
               const int& count);

// The segment of the program's own data, for addresses handed to DOS.
int ProgramSegment();

void SetBrightBackgrounds();
void GetVideoMode(int& columns, int& page, int& mode);
void GetScreenRows(int& rows);
void ScrollRegionUp(int lines, int colour, int top, int left, int bottom, int right);
void ScrollRegionDown(int lines, int colour, int top, int left, int bottom, int right);
void SetColor(int foreground, int background);

int MouseDriverPresent();
int MouseReset(int& buttons);
void MouseShow();
void MouseHide();
void MouseStatus(int& buttons, int& x, int& y);
void GetButtonPress(int& button, int& count, int& x, int& y);
void SetMouseColRange(int minimum, int maximum);
void SetMouseRowRange(int minimum, int maximum);
void SetMouseTextCursor(int screenMask, int cursorMask);

void DelayTicks(const int& ticks);

}  // namespace platform
