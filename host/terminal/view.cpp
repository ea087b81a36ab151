// The rows a short terminal shows, and the rows the program writes.
#include "host/terminal/view.h"

#include <algorithm>

namespace host::terminal {

// Slides a window of rows over the text screen and finds which rows changed between two looks.
// SetRows and Follow store a height or a range and leave the move to Keep; Page shifts the window
// without touching the followed range, so the next SetRows or Follow can pull it back. WriteWatch
// compares the screen with its own copy of the cells and updates that copy as it goes, so a change
// is reported once.
void RowView::SetRows(int rows) {
  rows_ = std::clamp(rows, 1, pc::kTextRows);
  Keep();
}

void RowView::Follow(int first, int last) {
  first_ = std::clamp(std::min(first, last), 0, pc::kTextRows - 1);
  last_ = std::clamp(std::max(first, last), 0, pc::kTextRows - 1);
  Keep();
}

void RowView::Keep() {
  // A range taller than the window gives up its upper rows: 0 to 24 in 20 rows counts from 5, and
  // top_ becomes 5.
  const int first = std::max(first_, last_ - rows_ + 1);
  if (first < top_) top_ = first;
  if (last_ >= top_ + rows_) top_ = last_ - rows_ + 1;
  // A window that has grown may hang past the last row: top_ 5 with rows_ now 25 goes back to 0.
  top_ = std::clamp(top_, 0, pc::kTextRows - rows_);
}

bool RowView::Page(int direction) {
  const int top = std::clamp(top_ + (direction < 0 ? -rows_ : rows_), 0, pc::kTextRows - rows_);
  if (top == top_) return false;
  top_ = top;
  return true;
}

std::array<uint16_t, pc::kTextRows * pc::kTextColumns> WriteWatch::Blank() {
  std::array<uint16_t, pc::kTextRows * pc::kTextColumns> cells{};
  cells.fill(0x0720);  // a space, light grey on black: what a mode set leaves
  return cells;
}

void WriteWatch::Clear() {
  seen_ = Blank();
  // Differs from the generation last seen, so the next Look compares the cells instead of
  // returning early.
  generation_ = ~uint64_t{0};
}

std::optional<std::pair<int, int>> WriteWatch::Look(pc::Pc& pc) {
  const uint64_t generation = pc.Vid().State().generation;
  if (generation == generation_) return std::nullopt;
  generation_ = generation;
  // The cell the mouse cursor is drawn in counts with what it holds under the cursor.
  const pc::MouseState& mouse = pc.Mouse().State();
  const uint32_t page = pc::Memory::Linear(pc::kTextSegment, pc.Vid().PageOffset());
  // Counted in cells from the page's start, and signed: a cursor drawn before the page gives a
  // negative index, which matches no cell.
  const int64_t mouseCell =
      mouse.drawn ? (static_cast<int64_t>(mouse.drawnAt) - static_cast<int64_t>(page)) / 2 : -1;
  std::optional<std::pair<int, int>> rows;
  for (int row = 0; row < pc::kTextRows; ++row) {
    bool changed = false;
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const int cell = row * pc::kTextColumns + column;
      const uint16_t word = cell == mouseCell ? mouse.savedCell : pc.Vid().Cell(row, column);
      uint16_t& seen = seen_[static_cast<size_t>(cell)];
      if (word == seen) continue;
      seen = word;
      changed = true;
    }
    if (!changed) continue;
    if (!rows) rows.emplace(row, row);
    rows->second = row;
  }
  return rows;
}

}  // namespace host::terminal
