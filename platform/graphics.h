// GraphicsScreen: the 320 x 200 screen with 256 colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::GraphicsScreen {

// A captured rectangle of pixels; its layout is the screen's own business.
struct Sprite {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const Sprite&) const = default;
};

enum class PutMode { Copy, ExclusiveOr };

void SetGraphicsMode();  // raises error 5 when the adapter cannot show the mode
void Clear();
// Colour values red + 256 * green + 65536 * blue (0..63 each); -1 leaves an entry unchanged.
void SetPalette(const std::array<int32_t, 256>& values);
void DrawBox(int x1, int y1, int x2, int y2, int colour, bool filled);
int ReadPixel(int x, int y);
void SetPixel(int x, int y, int colour);
// Writes pixels from (x, y) rightwards in one move, as many as fit in that row.
void PutPixelRow(int x, int y, std::span<const uint8_t> pixels);
void CaptureRect(int x1, int y1, int x2, int y2, Sprite& sprite);
void PutSprite(int x, int y, const Sprite& sprite, PutMode mode);

}  // namespace platform::GraphicsScreen
