// Scroll-text windows: a framed list of lines with one current line and an optional scroll bar.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kit {

// A line array as the program dimensions it: items[k] has the index lowerBound + k. The kit
// accepts only arrays whose lower bound is 1; the bound is kept so that a wrong one can be
// reported.
struct LineArray {
  std::span<const std::string> items;
  int lowerBound = 1;
};

// A 1-based list with element 0 unused (the form of platform::NameList): indices 1..size - 1.
LineArray OneBased(const std::vector<std::string>& list);

// Opens a scroll-text window and makes it current. frameStyle 1 or 2, positive with a scroll
// bar, negative without; textColour is the colour of the lines and of the close box; the text
// area is given by offsets from top (rows) and left (columns). Returns the handle, or -1..-9
// and -12 from Blankwin, -10 (text area not strictly inside the frame), -11 (no free store),
// -12 (kind 0 or beyond 3). With a negative left the current window is laid out again at the
// new rectangle with its own colours, style and kind (lines is not read) and Blankwin's
// redraw-mode result is returned.
int OpenScrollWindow(int top, int left, int bottom, int right, int background, int foreground,
                     int frameStyle, int textColour, const LineArray& lines, int textTopOffset,
                     int textLeftOffset, int textBottomOffset, int textRightOffset, int closeBox,
                     int kind);
int OpenScrollWindow(int top, int left, int bottom, int right, int background, int foreground,
                     int frameStyle, int textColour, const std::vector<std::string>& lines,
                     int textTopOffset, int textLeftOffset, int textBottomOffset,
                     int textRightOffset, int closeBox, int kind);

// Replaces the lines of the current window and shows them from line 1, line 1 current.
void RefreshScrollText(const LineArray& lines);
void RefreshScrollText(const std::vector<std::string>& lines);

// Repaints the text area of the current window from the kit's copy of its lines.
void RedrawScrollText();

// One line of the current window's text on a text row, in the reverse colours when current.
void DrawScrollLine(int line, int row, bool current);
// A cell of the current window's scroll-bar track (0 the first), bare or showing the thumb.
void DrawTrackCell(int cell);
void DrawThumb(int cell);

// Move the current line of the current window towards the end (Down) or the start (Up):
// mode 1 by count lines, mode 2 a page of count lines (the view moves), mode 3 to the last or
// first line. Nothing happens without scroll text or with count 0.
void ScrollTextDown(int mode, int count);
void ScrollTextUp(int mode, int count);

// Lines of text per scroll-bar track cell between the two end cells, for a list of lineCount
// lines shown in rows text rows with a track of track cells.
float LinesPerTrackCell(int lineCount, int rows, int track);
// The track cell (0..track - 1) of the thumb when firstLine is the first line shown.
int ThumbCell(int firstLine, int lineCount, int rows, int track);

}  // namespace kit
