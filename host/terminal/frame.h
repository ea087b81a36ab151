// Finding the selection frame the program draws over a picture by exclusive-or, so the front
// end can keep it visible where the terminal's colours or cells would swallow its faint lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host::terminal {

inline constexpr int kFrameWidth = 71, kFrameHeight = 54;

struct FramePosition {
  int x = 0, y = 0;  // the frame's top-left pixel
  friend bool operator==(const FramePosition&, const FramePosition&) = default;
};

// The one place where a 71 x 54 outline of pixels looks exclusive-ored with 15: taking the
// 15 back out brings its pixels closer to their neighbours across the line than they are now.
// Nothing when no place is clearly best (no frame on the screen, or a picture too flat to
// tell). `pixels` are 320 x 200 palette indices, `dac` the 6-bit palette.
std::optional<FramePosition> FindFrame(std::span<const uint8_t> pixels,
                                       const std::array<std::array<uint8_t, 3>, 256>& dac);

// The picture under the frame at `at`: its outline exclusive-ored with 15 again.
std::vector<uint8_t> WithoutFrame(std::span<const uint8_t> pixels, FramePosition at);

}  // namespace host::terminal
