// A terminal shorter than the machine's 25-row text screen shows a window of its rows: the
// window follows what the user needs (the cursor's row, or what the program wrote last when the
// cursor is hidden) and moves by whole rows, as little and as seldom as it can.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "pc/pc.h"

namespace host::terminal {

// The smallest terminal the text screen is shown in, in rows.
inline constexpr int kFewestRows = 20;

class RowView {
 public:
  // The terminal has `rows` rows for the screen; 25 or more show it whole. What was followed
  // last stays in view.
  void SetRows(int rows);
  int Top() const { return top_; }
  // The rows shown: the terminal's, at most the screen's.
  int Rows() const { return rows_; }
  bool RowsAbove() const { return top_ > 0; }
  bool RowsBelow() const { return top_ + rows_ < pc::kTextRows; }
  // Brings rows first..last (0-based) into view, moving as little as it can; when they do not
  // all fit, the last of them and those just above it.
  void Follow(int first, int last);
  // By hand: a page up (direction < 0) or down; false when the view is already at that end.
  // It stays so until something new is followed.
  bool Page(int direction);

 private:
  void Keep();
  int rows_ = pc::kTextRows, top_ = 0;
  int first_ = 0, last_ = 0;  // what was followed last
};

// Which rows of the text screen the program wrote between two looks. The mouse driver's
// cursor, drawn into the cells where the pointer is, is no writing of the program's.
class WriteWatch {
 public:
  // The first and last row that changed since the last look, or nothing.
  std::optional<std::pair<int, int>> Look(pc::Pc& pc);
  // The text screen starts afresh (a mode set clears it): changes count from blank cells.
  void Clear();

 private:
  std::array<uint16_t, pc::kTextRows* pc::kTextColumns> seen_ = Blank();
  uint64_t generation_ = ~uint64_t{0};
  static std::array<uint16_t, pc::kTextRows * pc::kTextColumns> Blank();
};

}  // namespace host::terminal
