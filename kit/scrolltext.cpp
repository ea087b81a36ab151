// Scroll-text windows: opening and re-laying out, refreshing, repainting and moving the view.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace kit {

namespace {

namespace Console = platform::Console;

constexpr const char* kIncompleteList = "(Incomplete List)";

// A first line of -1 marks a window without scroll text. The slot is tested first because
// CurrentField looks the field up by it.
bool HasScrollText() {
  return CurrentSlot >= 1 && CurrentField(kFirstLine) != -1;
}

void DrawLines(int firstLine, int count, int firstRow) {
  for (int i = 0; i < count; ++i) DrawScrollLine(firstLine + i, firstRow + i, false);
}

// Arrows in the two right frame corners, junctions left of them, and the bare track.
void DrawScrollBar() {
  const int top = CurrentField(kTop), bottom = CurrentField(kBottom), right = CurrentField(kRight);
  const int face = CurrentField(kTextColour), frame = CurrentField(kForeground),
            back = CurrentField(kBackground);
  PutGlyph(top, right, ScrollUpChar, face, back);
  PutGlyph(bottom, right, ScrollDownChar, face, back);
  PutGlyph(top, right - 1, TitleLeftJoin, frame, back);
  PutGlyph(bottom, right - 1, TitleLeftJoin, frame, back);
  // The track fills the rows between the two corners: with top 5 and bottom 15 it has 9 cells,
  // numbered 0 to 8.
  for (int cell = 0; cell < bottom - top - 1; ++cell) DrawTrackCell(cell);
}

// The thumb cell of the current window for a first shown line, kept on the track.
int CurrentThumbCell(const WindowRecord& v, int firstLine) {
  return ThumbCell(firstLine, v.lineCount, v.visibleLines, v.innerHeight);
}

// Moves the current-line bar within the view, from (current, row) to (newCurrent, newRow).
void MoveBar(int current, int row, int newCurrent, int newRow) {
  // The old line is drawn plain before the new one is drawn reversed, so the bar survives even
  // when both are the same line.
  DrawScrollLine(current, row, false);
  DrawScrollLine(newCurrent, newRow, true);
  CurrentField(kCurrentLine) = newCurrent;
  CurrentField(kCurrentRow) = newRow;
}

// After the view has moved from first line oldFirst to newFirst: the thumb follows when its
// cell changed.
void MoveThumb(const WindowRecord& v, int oldFirst, int newFirst) {
  // A track of one cell leaves the thumb nowhere to go.
  if (v.innerHeight <= 1 || !v.HasScrollBar()) return;
  const int oldCell = CurrentThumbCell(v, oldFirst);
  const int newCell = CurrentThumbCell(v, newFirst);
  if (oldCell != newCell) {
    DrawThumb(newCell);
    DrawTrackCell(oldCell);
  }
}

// Ends the program, so callers need no way out after it: RefreshScrollText goes straight on to
// read fields that exist only with scroll text.
[[noreturn]] void FatalScreen(std::initializer_list<const char*> lines, bool showBound, int bound) {
  Console::Beep();
  Console::SetColors(15, 1);
  Console::Clear();
  Console::PrintLine();
  for (const char* line : lines) Console::PrintLine(line);
  if (showBound) {
    Console::Print("Actual LBOUND was: ");
    Console::PrintNumber(bound);
    Console::PrintLine();
    Console::PrintLine("Change the DIM statement where array is defined.");
  }
  Console::PrintLine();
  platform::EndProgram(1);
}

void CheckLowerBound(const LineArray& lines, const char* routine) {
  if (lines.lowerBound == 1) return;
  const std::string message =
      std::string("LBOUND of text array passed to ") + routine + " MUST be 1.";
  FatalScreen({"***** ERROR ********", message.c_str()}, true, lines.lowerBound);
}

// The index of the last non-empty entry; 1 when all are empty (one empty line is shown).
int LastNonEmpty(const LineArray& lines) {
  // Stops at 1 even when that entry is empty, and the max covers a list of size 0. For "a", "",
  // "b", "" the result is 3: inner empty lines are kept.
  int last = static_cast<int>(lines.items.size());
  while (last > 1 && lines.items[static_cast<size_t>(last - 1)].empty()) --last;
  return std::max(last, 1);
}

// Copies the kept lines (at most MaxTextLines) into the store and returns their count; a cut
// list ends in a line saying so. The caller's array is left as it is.
int CopyLines(const LineArray& lines, int store) {
  const int last = LastNonEmpty(lines);
  const int count = std::min(last, MaxTextLines);
  for (int i = 1; i <= count; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    // The size test matters for an empty list, where count is still 1 and there is no entry to
    // copy.
    ScrollText(store, i) = k < lines.items.size() ? lines.items[k] : std::string();
  }
  // The notice replaces the last kept line. With a limit of 100, a list of 120 lines keeps 99 of
  // its own; trailing empty lines don't count towards the limit.
  if (last > MaxTextLines) ScrollText(store, count) = kIncompleteList;
  return count;
}

bool TextAreaInside(int top, int left, int bottom, int right, int textTop, int textLeft,
                    int textBottom, int textRight) {
  // The text may be a single row or column, but it must leave the frame free on all four sides.
  return top < textTop && textTop <= textBottom && textBottom < bottom && left < textLeft &&
         textLeft <= textRight && textRight < right;
}

int Relayout(int top, int left, int bottom, int right, int textTopOffset, int textLeftOffset,
             int textBottomOffset, int textRightOffset, int closeBox) {
  int background = 0, foreground = 0, frameStyle = 0, closeBoxColour = 0, kind = 0;
  const int result = Blankwin(top, left, bottom, right, background, foreground, frameStyle,
                              closeBoxColour, closeBox, kind);
  if (result < 0) return result;
  const int textTop = top + textTopOffset, textLeft = left + textLeftOffset;
  const int textBottom = top + textBottomOffset, textRight = left + textRightOffset;
  if (!TextAreaInside(top, left, bottom, right, textTop, textLeft, textBottom, textRight)) {
    return -10;
  }
  // Without scroll text there is nothing to lay out beyond what Blankwin has done.
  if (CurrentField(kFirstLine) < 1) return result;

  // Keep the view at the end when the window grew below the last line.
  const int lineCount = CurrentField(kLineCount);
  int first = CurrentField(kFirstLine);
  if (lineCount < first + (textBottom - textTop)) {
    first = std::max(lineCount - (textBottom - textTop), 1);
    CurrentField(kFirstLine) = first;
  }
  CurrentField(kTextTop) = textTop;
  CurrentField(kTextLeft) = textLeft;
  CurrentField(kTextBottom) = textBottom;
  CurrentField(kTextRight) = textRight;
  // Read only after the new text area is stored, because the drawing below takes its sizes from
  // this record.
  const WindowRecord v = ReadWindow(CurrentSlot);

  HideMouseCursor();
  DrawLines(first, std::min(v.visibleLines, lineCount - first + 1), textTop);
  // In a smaller window the current line may fall below the view and is pulled up to the last
  // visible line: with first 11, five rows and current 18 it becomes 15.
  if (CurrentField(kCurrentLine) >= first + v.visibleLines)
    CurrentField(kCurrentLine) = first + v.visibleLines - 1;
  CurrentField(kCurrentRow) = CurrentField(kCurrentLine) - first + textTop;
  DrawScrollLine(CurrentField(kCurrentLine), CurrentField(kCurrentRow), true);
  if (v.HasScrollBar()) {
    DrawScrollBar();
    if (lineCount <= v.visibleLines) {
      DrawTrackCell(0);
    } else {
      DrawThumb(CurrentThumbCell(v, first));
    }
  }
  ShowMouseCursor();
  return result;
}

}  // namespace

// A line is shown as its first textWidth characters, not padded: the reverse bar of the current
// line is as long as its text.
void DrawScrollLine(int line, int row, bool current) {
  const std::string& text = ScrollText(CurrentField(kTextStore), line);
  const int cols = CurrentField(kTextRight) - CurrentField(kTextLeft) + 1;
  Console::Locate(row, CurrentField(kTextLeft));
  if (current) {
    platform::SetColor(CurrentField(kBackground), CurrentField(kTextColour));
  } else {
    platform::SetColor(CurrentField(kTextColour), CurrentField(kBackground));
  }
  // The clamp keeps a negative width from turning into a huge length; a line shorter than the
  // width is printed whole.
  Console::Print(text.substr(0, static_cast<size_t>(std::max(cols, 0))));
}

void DrawTrackCell(int cell) {
  PutGlyph(CurrentField(kTop) + 1 + cell, CurrentField(kRight), ScrollTrackChar,
           CurrentField(kForeground), CurrentField(kBackground));
}

void DrawThumb(int cell) {
  PutGlyph(CurrentField(kTop) + 1 + cell, CurrentField(kRight), ScrollThumbChar,
           CurrentField(kTextColour), CurrentField(kBackground));
}

LineArray OneBased(const std::vector<std::string>& list) {
  // An empty vector has no element 0 to skip, and subspan(1) on it would be out of range.
  if (list.empty()) return LineArray{};
  // The span points into the caller's vector, which must outlive the result and not be resized
  // meanwhile.
  return LineArray{std::span<const std::string>(list).subspan(1), 1};
}

float LinesPerTrackCell(int lineCount, int rows, int track) {
  const float range = static_cast<float>(lineCount - 1 - rows);
  const int cells = track - 2;
  // With no cells between the ends the tiny divisor gives a huge result, so ThumbCell's quotient
  // rounds down to 0 and no division by zero occurs.
  return cells <= 0 ? range / 0.01f : range / static_cast<float>(cells);
}

int ThumbCell(int firstLine, int lineCount, int rows, int track) {
  // The two end cells are kept for the very first and very last view, so the thumb touches an end
  // only when the text does, provided the track has cells between them.
  if (firstLine == 1 || track < 2) return 0;
  if (firstLine == lineCount - rows + 1) return track - 1;
  const float perCell = LinesPerTrackCell(lineCount, rows, track);
  const int cell = static_cast<int>(std::floor(static_cast<float>(firstLine - 2) / perCell)) + 1;
  return std::clamp(cell, 0, track - 1);
}

int OpenScrollWindow(int top, int left, int bottom, int right, int background, int foreground,
                     int frameStyle, int textColour, const LineArray& lines, int textTopOffset,
                     int textLeftOffset, int textBottomOffset, int textRightOffset, int closeBox,
                     int kind) {
  // Tested before the bound check, since laying out again does not use lines.
  if (left < 0) {
    return Relayout(top, left, bottom, right, textTopOffset, textLeftOffset, textBottomOffset,
                    textRightOffset, closeBox);
  }
  CheckLowerBound(lines, "OpenScrollWindow");
  if (kind == 0 || std::abs(kind) > 3) return -12;
  int closeBoxColour = textColour;
  const int handle = Blankwin(top, left, bottom, right, background, foreground, frameStyle,
                              closeBoxColour, closeBox, kind);
  if (handle < 0) return handle;

  const int textTop = top + textTopOffset, textLeft = left + textLeftOffset;
  const int textBottom = top + textBottomOffset, textRight = left + textRightOffset;
  if (!TextAreaInside(top, left, bottom, right, textTop, textLeft, textBottom, textRight)) {
    return -10;
  }
  int store = 0;
  // Takes the first store whose owner is -1. Stores count from 1, so 0 is left to mean that none
  // was free.
  for (int t = 1; t <= MaxTextWins; ++t) {
    if (ScrollTextOwner(t) == -1) {
      store = t;
      break;
    }
  }
  if (store == 0) return -11;

  // Kept with its sign, which RefreshScrollText later reads to tell whether there is a scroll bar.
  CurrentField(kFrameStyle) = frameStyle;
  // From here on HasScrollText holds for this window.
  CurrentField(kFirstLine) = 1;
  const int lineCount = CopyLines(lines, store);
  CurrentField(kTextTop) = textTop;
  CurrentField(kTextLeft) = textLeft;
  CurrentField(kTextBottom) = textBottom;
  CurrentField(kTextRight) = textRight;
  CurrentField(kLineCount) = lineCount;
  CurrentField(kTextStore) = store;
  // Claims the store, so that the search above passes over it for the next window.
  ScrollTextOwner(store) = CurrentSlot;
  const WindowRecord v = ReadWindow(CurrentSlot);

  HideMouseCursor();
  DrawLines(1, std::min(v.visibleLines, lineCount), textTop);
  CurrentField(kCurrentRow) = textTop;
  CurrentField(kCurrentLine) = 1;
  DrawScrollLine(1, textTop, true);
  if (v.HasScrollBar()) {
    DrawScrollBar();
    // The thumb appears only when some lines lie outside the view; otherwise the track stays bare.
    if (lineCount > v.visibleLines) DrawThumb(0);
  }
  ShowMouseCursor();
  return handle;
}

int OpenScrollWindow(int top, int left, int bottom, int right, int background, int foreground,
                     int frameStyle, int textColour, const std::vector<std::string>& lines,
                     int textTopOffset, int textLeftOffset, int textBottomOffset,
                     int textRightOffset, int closeBox, int kind) {
  return OpenScrollWindow(top, left, bottom, right, background, foreground, frameStyle, textColour,
                          OneBased(lines), textTopOffset, textLeftOffset, textBottomOffset,
                          textRightOffset, closeBox, kind);
}

void RefreshScrollText(const LineArray& lines) {
  CheckLowerBound(lines, "RefreshScrollText");
  if (!HasScrollText()) {
    FatalScreen({"***** ERROR ********", "RefreshScrollText was called",
                 "and the current window with focus had no scrollable text.",
                 "Logic error in calling program."},
                false, 0);
  }
  const int store = CurrentField(kTextStore);
  const int oldCount = CurrentField(kLineCount);
  const int newCount = CopyLines(lines, store);
  for (int i = newCount + 1; i <= oldCount; ++i) ScrollText(store, i).clear();

  // Back to line 1 while the old count still holds, which also takes the old thumb away.
  ScrollTextUp(kToEnd, 1);
  CurrentField(kLineCount) = newCount;
  // Must follow the new count, which decides how many lines are drawn after the area is blanked.
  RedrawScrollText();
  if (CurrentField(kFrameStyle) <= 0) return;
  HideMouseCursor();
  const WindowRecord v = ReadWindow(CurrentSlot);
  if (newCount <= v.visibleLines) {
    DrawTrackCell(0);
  } else {
    DrawThumb(0);
  }
  ShowMouseCursor();
}

void RefreshScrollText(const std::vector<std::string>& lines) {
  RefreshScrollText(OneBased(lines));
}

void RedrawScrollText() {
  if (!HasScrollText()) return;
  const WindowRecord v = ReadWindow(CurrentSlot);
  const int first = CurrentField(kFirstLine);
  HideMouseCursor();
  platform::SetColor(CurrentField(kTextColour), CurrentField(kBackground));
  // DrawScrollLine does not pad, so without blanking first the tail of a longer old line would
  // stay beside a shorter new one.
  const std::string blanks(static_cast<size_t>(std::max(v.textWidth, 0)), ' ');
  for (int row = v.textTop; row <= v.textBottom; ++row) {
    Console::Locate(row, v.textLeft);
    Console::Print(blanks);
  }
  DrawLines(first, std::min({v.visibleLines, v.lineCount, v.lineCount - first + 1}), v.textTop);
  DrawScrollLine(CurrentField(kCurrentLine), CurrentField(kCurrentRow), true);
  ShowMouseCursor();
}

void ScrollTextDown(int mode, int count) {
  int n = count;
  if (n == 0 || !HasScrollText()) return;
  const WindowRecord v = ReadWindow(CurrentSlot);
  int current = CurrentField(kCurrentLine);
  int row = CurrentField(kCurrentRow);
  int first = CurrentField(kFirstLine);
  if (current >= v.lineCount) return;
  // True when the view never has to move; then only the bar does.
  const bool fits = !v.HasScrollBar() || v.visibleLines >= v.lineCount;

  // When the view can't move, n counts lines for the bar; otherwise it counts how far the view is
  // from its last position.
  if (mode == kToEnd) n = fits ? v.lineCount - current : v.LastTop() - first;
  int target = row + n;
  // Without a scroll bar the view stays put, so the bar stops at the bottom text row.
  if (!v.HasScrollBar() && target > v.textBottom) {
    n = v.textBottom - row;
    target = v.textBottom;
  }
  if (fits && current + n > v.lineCount) {
    n = v.lineCount - current;
    target = row + n;
  }

  HideMouseCursor();
  // A step that ends inside the view needs no scrolling: from row 7 with bottom row 10, two lines
  // down just puts the bar on row 9.
  if ((mode == kByLines && target <= v.textBottom) || fits) {
    MoveBar(current, row, current + n, target);
    ShowMouseCursor();
    return;
  }

  // The view moves: the area is shifted and only the lines entering it are drawn.
  bool atEnd = false;
  // The view already shows the last line, so any further move becomes a jump of the bar to that
  // line, and the thumb stays where it is.
  if (first + v.visibleLines > v.lineCount) {
    mode = kToEnd;
    atEnd = true;
  }
  // Stops the view at the last line: with 50 lines, 10 rows, first 38 and n 10, n becomes 3 and
  // first 41. At the end already, n becomes 0 and nothing is shifted.
  if (first + n + v.visibleLines - 1 > v.lineCount) n = v.lineCount - first - v.visibleLines + 1;
  first += n;
  // A move longer than the view brings in a full view of new lines, never more.
  const int k = std::min(n, v.visibleLines);
  // The bar is removed before the shift, or it would move up with the text and stay behind as a
  // second bar. In page mode it is left alone because it should travel with its line.
  if (mode == kByLines || mode == kToEnd) DrawScrollLine(current, row, false);
  if (k > 0) {
    platform::ScrollRegionUp(k, CurrentField(kBackground), v.textTop, v.textLeft, v.textBottom,
                             v.textRight);
    DrawLines(first + v.visibleLines - k, k, v.textBottom - k + 1);
  }
  if (mode == kByLines) {
    // The bar keeps its row while the text moves n lines beneath it.
    current += n;
  } else if (mode == kByPage) {
    row -= n;
    // The current line has left the view at the top, so the first visible line takes over.
    if (row < v.textTop) {
      row = v.textTop;
      current = first;
    }
  } else {
    row = v.textBottom;
    current = v.lineCount;
  }
  DrawScrollLine(current, row, true);
  CurrentField(kFirstLine) = first;
  CurrentField(kCurrentRow) = row;
  CurrentField(kCurrentLine) = current;
  // first already holds the new value, so first - n is the old one.
  if (!atEnd) MoveThumb(v, first - n, first);
  ShowMouseCursor();
}

void ScrollTextUp(int mode, int count) {
  int n = count;
  if (n == 0 || !HasScrollText()) return;
  const WindowRecord v = ReadWindow(CurrentSlot);
  int current = CurrentField(kCurrentLine);
  int row = CurrentField(kCurrentRow);
  int first = CurrentField(kFirstLine);
  if (current <= 1) return;

  if (mode == kToEnd) n = v.HasScrollBar() ? first - 1 : current - 1;
  int target = row - n;
  if (!v.HasScrollBar() && target < v.textTop) {
    n = current - 1;
    target = v.textTop;
  }

  HideMouseCursor();
  if ((mode == kByLines && target >= v.textTop) || !v.HasScrollBar()) {
    MoveBar(current, row, current - n, target);
    ShowMouseCursor();
    return;
  }

  bool atStart = false;
  if (first == 1) {
    mode = kToEnd;
    atStart = true;
  }
  if (first - n < 1) n = first - 1;
  first -= n;
  const int k = std::min(n, v.visibleLines);
  // As in ScrollTextDown, the bar goes before the shift, except in page mode, where it moves with
  // its line.
  if (mode == kByLines || mode == kToEnd) DrawScrollLine(current, row, false);
  if (k > 0) {
    platform::ScrollRegionDown(k, CurrentField(kBackground), v.textTop, v.textLeft, v.textBottom,
                               v.textRight);
    DrawLines(first, k, v.textTop);
  }
  if (mode == kByLines) {
    current -= n;
  } else if (mode == kByPage) {
    row += n;
    // The current line has left the view at the bottom, so the last visible line takes over.
    if (row > v.textBottom) {
      row = v.textBottom;
      current = first + v.visibleLines - 1;
    }
  } else {
    row = v.textTop;
    current = 1;
  }
  DrawScrollLine(current, row, true);
  CurrentField(kFirstLine) = first;
  CurrentField(kCurrentRow) = row;
  CurrentField(kCurrentLine) = current;
  if (!atStart) MoveThumb(v, first + n, first);
  ShowMouseCursor();
}

}  // namespace kit
