// Picture area selection: the exclusive-or frame, its moves by the arrow keys, the capture.
#include "app/select.h"

#include <algorithm>

#include "app/state.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace app {

bool FrameKey(const std::string& key, int& x, int& y) {
  const bool enter = key == "\r";
  if (key.size() == 2 && key[0] == '\0') {
    switch (key[1]) {
      case 75:  // left arrow
        --x;
        break;
      case 77:  // right arrow
        ++x;
        break;
      case 72:  // up arrow
        --y;
        break;
      case 80:  // down arrow
        ++y;
        break;
      default:
        break;
    }
  }
  x = std::clamp(x, 0, kFrameMaxX);
  y = std::clamp(y, 0, kFrameMaxY);
  return enter;
}

void SelectArea(int& x, int& y) {
  namespace GraphicsScreen = platform::GraphicsScreen;
  for (;;) {
    // Exclusive-or twice at one place restores the picture under the frame.
    GraphicsScreen::PutSprite(x, y, Pipeline.FrameSprite, GraphicsScreen::PutMode::ExclusiveOr);
    std::string key;
    while (key.empty()) key = platform::Console::ReadKey();
    GraphicsScreen::PutSprite(x, y, Pipeline.FrameSprite, GraphicsScreen::PutMode::ExclusiveOr);
    if (FrameKey(key, x, y)) return;
  }
}

void CapturePicture(int x, int y) {
  for (int i = 0; i < kPictureWidth; ++i) {
    for (int j = 0; j < kPictureHeight; ++j) {
      Pipeline.PilotPicture[i][j] = platform::GraphicsScreen::ReadPixel(x + i, y + j);
    }
  }
}

}  // namespace app
