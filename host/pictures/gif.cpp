// The GIF87a writer: header, a 256-entry global colour table, one image coded by LZW.
#include <algorithm>

#include "host/pictures/pictures.h"

namespace pictures {

namespace {

constexpr int kMinCodeSize = 8;
constexpr int kClear = 1 << kMinCodeSize;
constexpr int kEnd = kClear + 1;
constexpr int kFirstFree = kClear + 2;
constexpr int kMaxCodes = 4096;

void Word(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// Codes packed least significant bit first into sub-blocks of up to 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) Byte(static_cast<uint8_t>(bits_ & 0xFF));
    Flush();
    out_.push_back(0);  // the block terminator
  }

 private:
  void Byte(uint8_t b) {
    block_[length_++] = b;
    if (length_ == 255) Flush();
  }
  void Flush() {
    if (length_ == 0) return;
    out_.push_back(static_cast<uint8_t>(length_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + length_);
    length_ = 0;
  }
  std::vector<uint8_t>& out_;
  std::array<uint8_t, 255> block_{};
  int length_ = 0;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// The string table: code of (prefix code, next pixel), open addressing.
class StringTable {
 public:
  void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }
  int Find(int prefix, int pixel) const {
    const uint32_t key = Key(prefix, pixel);
    for (size_t i = Slot(key);; i = (i + 1) & kMask) {
      if (keys_[i] == kEmpty) return -1;
      if (keys_[i] == key) return codes_[i];
    }
  }
  void Add(int prefix, int pixel, int code) {
    const uint32_t key = Key(prefix, pixel);
    size_t i = Slot(key);
    while (keys_[i] != kEmpty) i = (i + 1) & kMask;
    keys_[i] = key;
    codes_[i] = static_cast<int16_t>(code);
  }

 private:
  static constexpr size_t kSize = 8192;  // twice the codes, so probes stay short
  static constexpr size_t kMask = kSize - 1;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static uint32_t Key(int prefix, int pixel) { return static_cast<uint32_t>(prefix << 8 | pixel); }
  static size_t Slot(uint32_t key) { return (key * 2654435761u) >> 19 & kMask; }
  std::array<uint32_t, kSize> keys_{};
  std::array<int16_t, kSize> codes_{};
};

void EncodePixels(std::span<const uint8_t> pixels, std::vector<uint8_t>& out) {
  CodeWriter writer(out);
  StringTable table;
  table.Clear();
  int width = kMinCodeSize + 1;
  int next = kFirstFree;
  writer.Put(kClear, width);
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const int pixel = pixels[i];
    const int code = table.Find(prefix, pixel);
    if (code >= 0) {
      prefix = code;
      continue;
    }
    writer.Put(prefix, width);
    if (next < kMaxCodes) {
      table.Add(prefix, pixel, next);
      // The reader adds this entry only when it reads the following code, and widens once its
      // next free code reaches the width's limit; so the next code needs the wider width when
      // `next` has passed that limit.
      ++next;
      if (next > (1 << width) && width < 12) ++width;
    } else {
      writer.Put(kClear, width);
      table.Clear();
      width = kMinCodeSize + 1;
      next = kFirstFree;
    }
    prefix = pixel;
  }
  writer.Put(prefix, width);
  // The reader adds an entry for this last code too, and may widen before the end code.
  if (next < kMaxCodes && next + 1 > (1 << width) && width < 12) ++width;
  writer.Put(kEnd, width);
  writer.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeGif(const Indexed& picture) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
  Word(out, kScreenWidth);
  Word(out, kScreenHeight);
  out.push_back(0xF7);  // a global table of 256 colours, 8 bits of colour resolution
  out.push_back(static_cast<uint8_t>(picture.background));
  out.push_back(0);  // aspect: none given
  for (const auto& colour : picture.palette) {
    // 6-bit components widened so that dividing by 4 gives them back.
    for (uint8_t c : colour) out.push_back(static_cast<uint8_t>(c << 2 | c >> 4));
  }
  // An empty picture is one background pixel.
  const bool empty = picture.width <= 0 || picture.height <= 0;
  const std::vector<uint8_t> backgroundPixel = {static_cast<uint8_t>(picture.background)};
  out.push_back(',');
  Word(out, empty ? 0 : picture.left);
  Word(out, empty ? 0 : picture.top);
  Word(out, empty ? 1 : picture.width);
  Word(out, empty ? 1 : picture.height);
  out.push_back(0);  // no local table, not interlaced
  out.push_back(kMinCodeSize);
  EncodePixels(empty ? backgroundPixel : picture.pixels, out);
  out.push_back(';');
  return out;
}

std::vector<uint8_t> BadGif() {
  // A logical screen descriptor with an aspect byte, which the program refuses outright.
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
  Word(out, kScreenWidth);
  Word(out, kScreenHeight);
  out.push_back(0);
  out.push_back(0);
  out.push_back(1);
  return out;
}

}  // namespace pictures
