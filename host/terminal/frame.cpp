// Locating the exclusive-or selection frame in the graphics screen.
#include "host/terminal/frame.h"

#include <cstdlib>
#include <vector>

#include "pc/video.h"

namespace host::terminal {
namespace {

constexpr int kWidth = pc::kGraphicsWidth, kHeight = pc::kGraphicsHeight;
constexpr uint8_t kXor = 15;
constexpr int kOutline = 2 * kFrameWidth + 2 * (kFrameHeight - 2);

}  // namespace

std::optional<FramePosition> FindFrame(std::span<const uint8_t> pixels,
                                       const std::array<std::array<uint8_t, 3>, 256>& dac) {
  if (pixels.size() < static_cast<size_t>(kWidth * kHeight)) return std::nullopt;
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kWidth + x)]; };
  auto distance = [&](uint8_t a, uint8_t b) {
    const auto& p = dac[a];
    const auto& q = dac[b];
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
  };
  // What undoing the exclusive-or gains at a pixel, against its neighbours across a
  // horizontal line (above and below) or a vertical one (left and right).
  auto gain = [&](uint8_t c, uint8_t n1, uint8_t n2) {
    const auto r = static_cast<uint8_t>(c ^ kXor);
    return distance(c, n1) + distance(c, n2) - distance(r, n1) - distance(r, n2);
  };
  // Prefix sums along rows of the horizontal-line gains, down columns of the vertical ones,
  // with the number of pixels that gain at all.
  std::vector<int> rowSum((kWidth + 1) * kHeight), rowHits((kWidth + 1) * kHeight),
      rowMisses((kWidth + 1) * kHeight);
  std::vector<int> colSum((kHeight + 1) * kWidth), colHits((kHeight + 1) * kWidth),
      colMisses((kHeight + 1) * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t c = at(x, y);
      const uint8_t up = at(x, y > 0 ? y - 1 : y + 1),
                    down = at(x, y < kHeight - 1 ? y + 1 : y - 1);
      const uint8_t left = at(x > 0 ? x - 1 : x + 1, y),
                    right = at(x < kWidth - 1 ? x + 1 : x - 1, y);
      const int h = gain(c, up, down), v = gain(c, left, right);
      const size_t r = static_cast<size_t>(y * (kWidth + 1) + x);
      rowSum[r + 1] = rowSum[r] + h;
      rowHits[r + 1] = rowHits[r] + (h > 0 ? 1 : 0);
      rowMisses[r + 1] = rowMisses[r] + (h < 0 ? 1 : 0);
      const size_t k = static_cast<size_t>(x * (kHeight + 1) + y);
      colSum[k + 1] = colSum[k] + v;
      colHits[k + 1] = colHits[k] + (v > 0 ? 1 : 0);
      colMisses[k + 1] = colMisses[k] + (v < 0 ? 1 : 0);
    }
  }
  auto rowRange = [&](const std::vector<int>& s, int y, int x0, int x1) {
    return s[static_cast<size_t>(y * (kWidth + 1) + x1)] -
           s[static_cast<size_t>(y * (kWidth + 1) + x0)];
  };
  auto colRange = [&](const std::vector<int>& s, int x, int y0, int y1) {
    return s[static_cast<size_t>(x * (kHeight + 1) + y1)] -
           s[static_cast<size_t>(x * (kHeight + 1) + y0)];
  };
  std::optional<FramePosition> best;
  int bestScore = 0, secondScore = 0;
  for (int y = 0; y + kFrameHeight <= kHeight; ++y) {
    for (int x = 0; x + kFrameWidth <= kWidth; ++x) {
      const int x1 = x + kFrameWidth, bottom = y + kFrameHeight - 1;
      const int score = rowRange(rowSum, y, x, x1) + rowRange(rowSum, bottom, x, x1) +
                        colRange(colSum, x, y + 1, bottom) +
                        colRange(colSum, x1 - 1, y + 1, bottom);
      if (score <= secondScore) continue;
      auto outline = [&](const std::vector<int>& rows, const std::vector<int>& cols) {
        return rowRange(rows, y, x, x1) + rowRange(rows, bottom, x, x1) +
               colRange(cols, x, y + 1, bottom) + colRange(cols, x1 - 1, y + 1, bottom);
      };
      // Drawn over: undoing the exclusive-or helps at half the outline at least and hurts
      // almost nowhere. (Where it neither helps nor hurts, the picture is too even to say.)
      const int hits = outline(rowHits, colHits), misses = outline(rowMisses, colMisses);
      if (hits * 2 < kOutline || misses * 10 > kOutline) continue;
      if (score > bestScore) {
        secondScore = bestScore;
        bestScore = score;
        best = FramePosition{x, y};
      } else {
        secondScore = score;
      }
    }
  }
  if (!best || bestScore == secondScore) return std::nullopt;
  return best;
}

std::vector<uint8_t> WithoutFrame(std::span<const uint8_t> pixels, FramePosition at) {
  std::vector<uint8_t> out(pixels.begin(), pixels.end());
  auto undo = [&](int x, int y) {
    const size_t i = static_cast<size_t>(y * kWidth + x);
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && i < out.size()) out[i] ^= kXor;
  };
  for (int i = 0; i < kFrameWidth; ++i) {
    undo(at.x + i, at.y);
    undo(at.x + i, at.y + kFrameHeight - 1);
  }
  for (int j = 1; j < kFrameHeight - 1; ++j) {
    undo(at.x, at.y + j);
    undo(at.x + kFrameWidth - 1, at.y + j);
  }
  return out;
}

}  // namespace host::terminal
