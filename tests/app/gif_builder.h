// Builds GIF files byte by byte for the decoder's tests: header fields, a code stream packed
// at chosen widths and cut into sub-blocks of a chosen length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testgif {

using Bytes = std::vector<uint8_t>;

// (code, width) pairs, packed least significant bit first.
using Codes = std::vector<std::pair<int, int>>;

inline Bytes PackCodes(const Codes& codes) {
  Bytes out;
  uint32_t bits = 0;
  int count = 0;
  for (auto [code, width] : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(bits & 0xFF);
  return out;
}

// Gives each code the width the decoder reads it at: after a clear the first code adds no
// entry, every later data code adds one until the table holds 4096, and the width grows when
// the next free code reaches 2^width, up to 12.
inline Codes Scheduled(const std::vector<int>& codes, int minCodeSize) {
  const int clear = 1 << minCodeSize;
  int nextFree = clear + 2, width = minCodeSize + 1;
  bool afterClear = false;
  Codes out;
  for (int code : codes) {
    out.push_back({code, width});
    if (code == clear) {
      nextFree = clear + 2;
      width = minCodeSize + 1;
      afterClear = true;
      continue;
    }
    if (afterClear) {
      afterClear = false;
      continue;
    }
    if (nextFree < 4096) ++nextFree;
    if (nextFree >= (1 << width) && width < 12) ++width;
  }
  return out;
}

// Data cut into sub-blocks of `blockSize` bytes, each led by its length, then the terminator.
inline Bytes SubBlocks(const Bytes& data, int blockSize) {
  Bytes out;
  for (size_t i = 0; i < data.size(); i += blockSize) {
    size_t n = std::min<size_t>(blockSize, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

struct Layout {
  std::string signature = "GIF87a";
  int bitsPerPixel = 1;  // the colour table has 2^bitsPerPixel entries
  int background = 0;
  int aspect = 0;
  std::vector<uint8_t> colours;  // r, g, b triples; missing ones are 0
  Bytes beforeImage;             // bytes between the colour table and the separator
  int left = 0, top = 0, width = 8, height = 1;
  int imagePacked = 0;
  int minCodeSize = 2;
  Bytes data;  // the sub-blocks, terminator included
  bool trailer = true;
};

inline void Word(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline Bytes Build(const Layout& s) {
  Bytes out(s.signature.begin(), s.signature.end());
  Word(out, 320);
  Word(out, 200);
  out.push_back(static_cast<uint8_t>(0x80 | (s.bitsPerPixel - 1)));
  out.push_back(static_cast<uint8_t>(s.background));
  out.push_back(static_cast<uint8_t>(s.aspect));
  for (int i = 0; i < 3 * (1 << s.bitsPerPixel); ++i) {
    out.push_back(i < static_cast<int>(s.colours.size()) ? s.colours[i] : 0);
  }
  out.insert(out.end(), s.beforeImage.begin(), s.beforeImage.end());
  out.push_back(',');
  Word(out, s.left);
  Word(out, s.top);
  Word(out, s.width);
  Word(out, s.height);
  out.push_back(static_cast<uint8_t>(s.imagePacked));
  out.push_back(static_cast<uint8_t>(s.minCodeSize));
  out.insert(out.end(), s.data.begin(), s.data.end());
  if (s.trailer) out.push_back(';');
  return out;
}

}  // namespace testgif
