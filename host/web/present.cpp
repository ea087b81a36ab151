// Changed areas of frames.
#include "host/web/present.h"

#include <algorithm>
#include <cstring>

namespace host::web {

Area ChangedArea(const window::Frame& shown, const window::Frame& now) {
  if (shown.width != now.width || shown.height != now.height ||
      shown.rgb.size() != now.rgb.size()) {
    return {0, 0, now.width, now.height};
  }
  const size_t stride = static_cast<size_t>(now.width) * 3;
  int top = -1, bottom = -1, left = now.width, right = -1;
  for (int y = 0; y < now.height; ++y) {
    const uint8_t* a = shown.rgb.data() + y * stride;
    const uint8_t* b = now.rgb.data() + y * stride;
    if (std::memcmp(a, b, stride) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int first = 0, last = now.width - 1;
    while (std::memcmp(a + first * 3, b + first * 3, 3) == 0) ++first;
    while (std::memcmp(a + last * 3, b + last * 3, 3) == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

void AreaRgba(const window::Frame& frame, Area area, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(area.width) * area.height * 4);
  uint8_t* out = rgba.data();
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uint8_t* in = frame.rgb.data() + (static_cast<size_t>(y) * frame.width + area.x) * 3;
    for (int x = 0; x < area.width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
}

}  // namespace host::web
