// Console: the text screen, cursor, colours and keyboard; direct memory access.
#pragma once

#include <cstdint>
#include <string>

namespace platform::Console {

void SetTextMode();
void SetWidth(int columns, int rows);  // rows <= 0: unchanged
void Clear();
void Locate(int row, int column);
void SetCursor(bool visible);
void SetCursorShape(int startLine, int stopLine);
void SetColors(int foreground, int background);
void Print(const std::string& text);
void PrintLine(const std::string& text);
void PrintLine();
void PrintNumber(int n);
std::string NumberText(int n);
int CursorRow();
int CursorColumn();
int ReadCell(int row, int column);
int ReadAttribute(int row, int column);
// "" when no key is waiting, one character, or NUL + scan code for an extended key.
std::string ReadKey();
// ReadKey for a caller that needs only to know: true when a key was waiting (it is consumed).
bool KeyTaken();
std::string InputLine(const std::string& prompt);
std::string InputRawLine(const std::string& prompt);
void SetTextPalette(int attribute, int colour);
void Beep();
void Sound(int frequency, int duration);
void Sleep(int seconds);

}  // namespace platform::Console

namespace platform {

int PeekByte(int segment, int offset);
void PokeByte(int segment, int offset, int value);

}  // namespace platform
