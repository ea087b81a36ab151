// The GIF decoder taken one bit at a time, the reference the decoder's tests and its fuzz
// target compare the fast decoder with.
#pragma once

#include <cstdint>
#include <vector>

#include "app/gifcore.h"
#include "tests/app/gif_builder.h"

namespace testgif {

struct EndOfFile {};

// The decoder taken one bit at a time: a length byte is recognised when the count of bytes
// taken from the sub-block reaches its length + 1, codes are summed bit by bit, every pixel
// goes to y * 320 + x. The string table holds codes 0..4096; additions stop when it is full,
// and a string that cannot be drawn (a chain beyond the table, or longer than any string it can
// hold) ends the decoding. The end of the file ends it too.
class LiteralDecoder {
 public:
  LiteralDecoder(const Bytes& file, size_t dataStart, int firstLength, app::gif::Screen& screen)
      : file_(file), pos_(dataStart), lengthPlusOne_(firstLength + 1), screen_(screen) {}

  void Run(int bitsPerPixel, int minCodeSize, int left, int top, int width) {
    left_ = left;
    right_ = left + width - 1;
    x_ = left;
    y_ = top;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    const int firstFree = clear + 2;
    const int mask = (1 << bitsPerPixel) - 1;
    std::vector<int> prefix(4097, 0), suffix(4097, 0);
    int width_ = minCodeSize + 1;
    int limit = 1 << width_;
    int nextFree = firstFree;
    int oldCode = 0, firstPixel = 0;
    try {
      for (;;) {
        int code = ReadCode(width_);
        if (code == end) return;
        if (code == clear) {
          width_ = minCodeSize + 1;
          limit = 1 << width_;
          nextFree = firstFree;
          code = ReadCode(width_);
          oldCode = code;
          firstPixel = mask & code;
          Plot(firstPixel);
          if (code == end) return;
          continue;
        }
        std::vector<int> stack;
        int current = code;
        if (code >= nextFree) {
          current = oldCode;
          stack.push_back(firstPixel);
        }
        while (current > mask) {
          if (current > 4096 || stack.size() > 4096) return;
          stack.push_back(suffix[current]);
          current = prefix[current];
        }
        firstPixel = mask & current;
        stack.push_back(firstPixel);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) Plot(*it);
        if (nextFree <= 4096) {
          prefix[nextFree] = oldCode;
          suffix[nextFree] = firstPixel;
          ++nextFree;
        }
        oldCode = code;
        if (nextFree >= limit && width_ < 12) {
          ++width_;
          limit *= 2;
        }
      }
    } catch (const EndOfFile&) {
    }
  }

 private:
  int NextByte() {
    if (pos_ >= file_.size()) throw EndOfFile{};
    return file_[pos_++];
  }
  int ReadBit() {
    if (++bitPosition_ == 9) {
      current_ = NextByte();
      bitPosition_ = 1;
      if (++taken_ == lengthPlusOne_) {
        lengthPlusOne_ = current_ + 1;
        current_ = NextByte();
        taken_ = 1;
      }
    }
    return (current_ & (1 << (bitPosition_ - 1))) != 0 ? 1 : 0;
  }
  int ReadCode(int width) {
    int code = 0;
    for (int i = 0; i < width; ++i) code += ReadBit() << i;
    return code;
  }
  void Plot(int colour) {
    const int64_t address = int64_t{y_} * 320 + x_;
    if (address < 64000) screen_[address] = static_cast<uint8_t>(colour);
    if (++x_ > right_) {
      x_ = left_;
      ++y_;
    }
  }

  const Bytes& file_;
  size_t pos_;
  int64_t lengthPlusOne_;
  int64_t taken_ = 0;
  int bitPosition_ = 8;
  int current_ = 0;
  app::gif::Screen& screen_;
  int left_ = 0, right_ = 0, x_ = 0, y_ = 0;
};

}  // namespace testgif
