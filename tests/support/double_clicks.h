// The double clicks every front end is tried with in the file dialog: on a directory, a drive
// and a file line, either side of the kit's wait for a second press (four timer ticks, 0.22 s,
// after the first): a hand's quick double click acts on the line, a slow one only chooses it.
#pragma once

#include <vector>

namespace testsupport {

struct DoubleClick {
  const char* what;
  const char* line;  // the text of the line clicked
  double second;     // seconds from the first press to the second
  bool doubled;      // entered, changed to or opened
};

inline std::vector<DoubleClick> DoubleClicks() {
  return {
      {"a directory, quickly: entered", "PICS", 0.14, true},
      {"a directory, slowly: only chosen", "PICS", 0.4, false},
      {"a drive, quickly: changed to", "[-D-]", 0.14, true},
      {"a drive, slowly: only chosen", "[-D-]", 0.4, false},
      {"a file, quickly: opened", "FACE.GIF", 0.14, true},
      {"a file, slowly: only chosen", "FACE.GIF", 0.4, false},
  };
}

}  // namespace testsupport
