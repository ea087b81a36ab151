// Picture area selection: the 71 x 54 frame moved over the decoded picture, and the capture of
// the pixels under it into PilotPicture.
#pragma once

#include <array>
#include <string>

namespace app {

inline constexpr int kPictureWidth = 71;
inline constexpr int kPictureHeight = 54;
// The frame's upper-left corner stays within these, so the frame lies inside the screen.
inline constexpr int kFrameMaxX = 320 - kPictureWidth;   // 249
inline constexpr int kFrameMaxY = 200 - kPictureHeight;  // 146

// Palette indices by column i = 0..70 and row j = 0..53, the form of PilotPicture[i][j]
// (Pipeline, state.h). 0 is transparent.
using Picture = std::array<std::array<int, kPictureHeight>, kPictureWidth>;

// One key of the selection: arrows move the frame by one pixel, then the position is clamped.
// Returns true for Enter, which ends the selection.
bool FrameKey(const std::string& key, int& x, int& y);

// Runs the selection from (x, y) until Enter and returns the final position through both.
void SelectArea(int& x, int& y);

// PilotPicture from the screen pixels at (x + i, y + j).
void CapturePicture(int x, int y);

}  // namespace app
