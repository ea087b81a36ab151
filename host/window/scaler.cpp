// Area-weighted stretching of frames into the window's pixels.
#include "host/window/scaler.h"

#include <algorithm>
#include <cstring>

namespace host::window {
namespace {

uint32_t Pixel(const Frame& f, int x, int y) {
  const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

uint32_t Blend(uint32_t a, uint32_t b, int weightA) {
  if (weightA >= 256) return a;
  const int weightB = 256 - weightA;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t c =
        (((a >> shift) & 0xFF) * weightA + ((b >> shift) & 0xFF) * weightB + 128) >> 8;
    out |= c << shift;
  }
  return out;
}

// The first and one past the last output index whose taps read source pixels [lo, hi).
std::pair<int, int> Touching(const auto& taps, int sourceSize, int lo, int hi) {
  int first = -1, last = -1;
  for (int d = 0; d < static_cast<int>(taps.size()); ++d) {
    const int a = taps[d].first, b = std::min(a + 1, sourceSize - 1);
    const bool reads = (a >= lo && a < hi) || (taps[d].weight < 256 && b >= lo && b < hi);
    if (!reads) continue;
    if (first < 0) first = d;
    last = d;
  }
  return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

}  // namespace

std::vector<Scaler::Tap> Scaler::Taps(int sourceSize, int outputSize) {
  // Output pixel d covers source positions [d * S / D, (d + 1) * S / D); in units of 1 / D,
  // [d * S, (d + 1) * S), and source pixel i covers [i * D, (i + 1) * D).
  std::vector<Tap> taps(outputSize);
  const int64_t s = sourceSize, d = outputSize;
  for (int64_t o = 0; o < d; ++o) {
    const int64_t start = o * s, end = start + s;
    const int64_t first = std::min(start / d, s - 1), boundary = (first + 1) * d;
    int weight = 256;
    if (end > boundary && first + 1 < s) {
      weight = static_cast<int>(std::clamp<int64_t>((boundary - start) * 256 / s, 0, 256));
    }
    taps[o] = {static_cast<int>(first), weight};
  }
  return taps;
}

std::vector<Scaler::Tap> Scaler::LinearTaps(int sourceSize, int outputSize, bool wholeFirst) {
  std::vector<Tap> taps(outputSize);
  // The whole factor that reaches the output's size, so that the last step only shrinks: each
  // output pixel then mixes two source pixels only where they meet.
  const int64_t k =
      wholeFirst ? std::max<int64_t>(1, (outputSize + sourceSize - 1) / std::max(sourceSize, 1))
                 : 1;
  const int64_t big = sourceSize * k, d = outputSize;
  for (int64_t o = 0; o < d; ++o) {
    // The centre of output pixel o on the enlarged source, in units of 1 / (2 d), less half an
    // enlarged pixel: p = ((2 o + 1) big - d) / (2 d).
    const int64_t num = (2 * o + 1) * big - d, den = 2 * d;
    const int64_t i0 = num <= 0 ? 0 : std::min(num / den, big - 1);
    const int64_t frac = num <= 0 ? 0 : num - i0 * den;  // in 1 / den
    const int64_t s0 = i0 / k, s1 = std::min(i0 + 1, big - 1) / k;
    const int weight =
        s1 == s0 ? 256 : static_cast<int>(std::clamp<int64_t>((den - frac) * 256 / den, 0, 256));
    taps[o] = {static_cast<int>(s0), weight};
  }
  return taps;
}

std::vector<Scaler::Tap> Scaler::TapsFor(int sourceSize, int outputSize) const {
  switch (scaling_) {
    case Scaling::Integer:
      return Taps(sourceSize, outputSize);
    case Scaling::Sharp:
      return LinearTaps(sourceSize, outputSize, true);
    case Scaling::Smooth:
      return LinearTaps(sourceSize, outputSize, false);
  }
  return Taps(sourceSize, outputSize);
}

void Scaler::DrawRows(const Frame& frame, const Rect& place, Canvas& canvas, int x0, int x1, int y0,
                      int y1) const {
  std::vector<uint32_t> row(frame.width);
  for (int y = y0; y < y1; ++y) {
    const Tap ty = down_[y];
    const int r1 = std::min(ty.first + 1, frame.height - 1);
    for (int x = 0; x < frame.width; ++x) {
      row[x] = Blend(Pixel(frame, x, ty.first), Pixel(frame, x, r1), ty.weight);
    }
    uint32_t* out = &canvas.pixels[size_t(place.y + y) * canvas.width + place.x];
    for (int x = x0; x < x1; ++x) {
      const Tap tx = across_[x];
      out[x] = Blend(row[tx.first], row[std::min(tx.first + 1, frame.width - 1)], tx.weight);
    }
  }
}

Region Scaler::Draw(const Frame& frame, const Rect& place, Canvas& canvas, int fromRow, int toRow) {
  const size_t size = size_t(canvas.width) * canvas.height;
  if (canvas.pixels.size() != size) canvas.pixels.assign(size, 0);
  if (frame.width <= 0 || frame.height <= 0 || place.w <= 0 || place.h <= 0) return {};
  const bool whole = previous_.width != frame.width || previous_.height != frame.height ||
                     !(place_ == place) || canvasWidth_ != canvas.width ||
                     canvasHeight_ != canvas.height;
  if (whole) {
    across_ = TapsFor(frame.width, place.w);
    down_ = TapsFor(frame.height, place.h);
    place_ = place;
    canvasWidth_ = canvas.width;
    canvasHeight_ = canvas.height;
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
    DrawRows(frame, place, canvas, 0, place.w, 0, place.h);
    previous_ = frame;
    return {0, 0, canvas.width, canvas.height};
  }
  // The source rectangle that changed.
  int top = frame.height, bottom = -1, left = frame.width, right = -1;
  const size_t rowBytes = size_t(frame.width) * 3;
  for (int y = std::max(fromRow, 0); y < std::min(toRow, frame.height); ++y) {
    const uint8_t* a = &frame.rgb[y * rowBytes];
    const uint8_t* b = &previous_.rgb[y * rowBytes];
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < frame.width; ++x) {
      if (std::memcmp(a + x * 3, b + x * 3, 3) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  if (bottom < 0) return {};
  const auto [y0, y1] = Touching(down_, frame.height, top, bottom + 1);
  const auto [x0, x1] = Touching(across_, frame.width, left, right + 1);
  DrawRows(frame, place, canvas, x0, x1, y0, y1);
  // Only the rows that changed are kept anew: a blinking cursor changes two of 400, and copying
  // the whole frame cost more than drawing them.
  std::memcpy(&previous_.rgb[top * rowBytes], &frame.rgb[top * rowBytes],
              size_t(bottom - top + 1) * rowBytes);
  return {place.x + x0, place.y + y0, x1 - x0, y1 - y0};
}

}  // namespace host::window
