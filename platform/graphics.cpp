// GraphicsScreen: the 320 x 200 screen with 256 colours, drawn straight into memory at A000.
#include "platform/graphics.h"

#include <algorithm>
#include <utility>

#include "pc/video.h"
#include "platform/errors.h"
#include "platform/machine.h"

namespace platform::GraphicsScreen {
namespace {

constexpr int kWidth = pc::kGraphicsWidth;
constexpr int kHeight = pc::kGraphicsHeight;

uint32_t PixelAddress(int x, int y) {
  return pc::Memory::Linear(pc::kGraphicsSegment, static_cast<uint16_t>(y * kWidth + x));
}

bool OnScreen(int x, int y) {
  return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

void Plot(int x, int y, int colour) {
  if (OnScreen(x, y)) {
    Machine().Mem().Write8(PixelAddress(x, y), static_cast<uint8_t>(colour));
  }
}

// Pixels left..right of row y in one move, as far as they lie on the screen.
void FillRow(int y, int left, int right, int colour) {
  left = std::max(left, 0);
  right = std::min(right, kWidth - 1);
  if (y < 0 || y >= kHeight || left > right) return;
  auto raw = Machine().Mem().Span(PixelAddress(left, y), static_cast<size_t>(right - left + 1));
  std::fill(raw.begin(), raw.end(), static_cast<uint8_t>(colour));
}

}  // namespace

void SetGraphicsMode() {
  do {
    pc::Regs r;
    r.ax = 0x0013;
    Machine().Interrupt(0x10, r);
    if (Machine().Vid().GraphicsMode()) {
      return;
    }
  } while (RaiseError(5));
}

void Clear() {
  auto raw = Machine().Mem().Span(PixelAddress(0, 0), kWidth * kHeight);
  std::fill(raw.begin(), raw.end(), uint8_t{0});
  Machine().Vid().MarkChanged();
}

void SetPalette(const std::array<int32_t, 256>& values) {
  auto& dac = Machine().Vid().State().dac;
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t v = values[i];
    if (v == -1) {
      continue;
    }
    dac[i] = {static_cast<uint8_t>(v & 63), static_cast<uint8_t>(v >> 8 & 63),
              static_cast<uint8_t>(v >> 16 & 63)};
  }
  Machine().Vid().MarkChanged();
}

void DrawBox(int x1, int y1, int x2, int y2, int colour, bool filled) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  for (int y = top; y <= bottom; ++y) {
    if (filled || y == top || y == bottom) {
      FillRow(y, left, right, colour);
    } else {
      Plot(left, y, colour);
      Plot(right, y, colour);
    }
  }
  Machine().Vid().MarkChanged();
}

int ReadPixel(int x, int y) {
  if (!OnScreen(x, y)) {
    return -1;
  }
  return Machine().Mem().Read8(PixelAddress(x, y));
}

void SetPixel(int x, int y, int colour) {
  Plot(x, y, colour);
  Machine().Vid().MarkChanged();
}

void PutPixelRow(int x, int y, std::span<const uint8_t> pixels) {
  if (!OnScreen(x, y)) {
    return;
  }
  const size_t count = std::min(pixels.size(), static_cast<size_t>(kWidth - x));
  auto raw = Machine().Mem().Span(PixelAddress(x, y), count);
  std::copy_n(pixels.begin(), count, raw.begin());
  Machine().Vid().MarkChanged();
}

void CaptureRect(int x1, int y1, int x2, int y2, Sprite& sprite) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!OnScreen(left, top) || !OnScreen(right, bottom)) {
    RaiseError(5);
    return;
  }
  Sprite captured;
  captured.width = right - left + 1;
  captured.height = bottom - top + 1;
  captured.pixels.reserve(static_cast<size_t>(captured.width * captured.height));
  for (int y = top; y <= bottom; ++y) {
    const auto row = std::as_const(Machine().Mem())
                         .Span(PixelAddress(left, y), static_cast<size_t>(captured.width));
    captured.pixels.insert(captured.pixels.end(), row.begin(), row.end());
  }
  sprite = std::move(captured);
}

void PutSprite(int x, int y, const Sprite& sprite, PutMode mode) {
  if (sprite.width <= 0 || sprite.height <= 0 ||
      sprite.pixels.size() != static_cast<size_t>(sprite.width * sprite.height) ||
      !OnScreen(x, y) || !OnScreen(x + sprite.width - 1, y + sprite.height - 1)) {
    RaiseError(5);
    return;
  }
  const auto width = static_cast<size_t>(sprite.width);
  for (int row = 0; row < sprite.height; ++row) {
    const auto to = Machine().Mem().Span(PixelAddress(x, y + row), width);
    const uint8_t* from = sprite.pixels.data() + static_cast<size_t>(row) * width;
    for (size_t column = 0; column < width; ++column) {
      to[column] = mode == PutMode::ExclusiveOr ? static_cast<uint8_t>(to[column] ^ from[column])
                                                : from[column];
    }
  }
  Machine().Vid().MarkChanged();
}

}  // namespace platform::GraphicsScreen
