// The GIF decoder's core: header checks and the LZW code loop over a file in memory.
#include "app/gifcore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app {

std::array<int, 9> BitValue{};
std::array<int, 14> CodeLimit{};
std::array<int, 9> PixelMask{};
std::array<int, 15> PowerOfTwo{};

std::array<int, 4097> PrefixTable{};
std::array<int, 4097> SuffixTable{};
std::array<int, 4097> OutputStack{};

void BuildDecoderTables() {
  for (int i = 1; i <= 8; ++i) BitValue[i] = 1 << (i - 1);
  int next = 0;
  for (int width = 2; width <= 13; ++width) CodeLimit[width] = kStoredValues[next++];
  for (int i = 1; i <= 8; ++i) PixelMask[i] = kStoredValues[next++];
  for (int i = 0; i <= 14; ++i) PowerOfTwo[i] = kStoredValues[next++];
}

namespace gif {

std::string VerdictMessage(Verdict verdict) {
  switch (verdict) {
    case Verdict::BadFile:
      return "Bad file.";
    case Verdict::LocalColormap:
      return "Local colormap encountered.";
    case Verdict::Interlaced:
      return "Image is interlaced!";
    case Verdict::Ok:
    case Verdict::Declined:
      break;
  }
  return "";
}

namespace {

// Reads the header one byte at a time; past the end every byte is 0.
struct HeaderReader {
  std::span<const uint8_t> file;
  size_t pos = 0;
  int Byte() { return pos < file.size() ? file[pos++] : (pos++, 0); }
  int Word() {
    int low = Byte();
    return low + 256 * Byte();
  }
};

// The image data with its sub-block length bytes taken out, exactly as the bit reader of the
// program meets them: after n data bytes comes a length byte, and a length of 0 is followed
// by data to the end of the file, since the byte count never matches again.
void Unblock(std::span<const uint8_t> file, size_t start, int firstLength,
             std::vector<uint8_t>& out) {
  out.clear();
  const size_t end = file.size();
  size_t p = std::min(start, end);
  int64_t taken = 0;
  int64_t lengthPlusOne = firstLength + 1;
  while (p < end) {
    if (taken < lengthPlusOne - 1) {
      size_t count = std::min<size_t>(lengthPlusOne - 1 - taken, end - p);
      out.insert(out.end(), file.begin() + p, file.begin() + p + count);
      p += count;
      taken += count;
    } else if (taken >= lengthPlusOne) {
      out.insert(out.end(), file.begin() + p, file.end());
      break;
    } else {
      lengthPlusOne = file[p++] + 1;
      if (p >= end) break;
      out.push_back(file[p++]);
      taken = 1;
    }
  }
}

// Bits are taken from the least significant end of each byte first; the first bit of a code
// is its least significant bit. Eight bytes are loaded at a time where the data allows.
struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  uint64_t bits = 0;
  int count = 0;

  // The next code of `width` bits, or -1 when the data ends before it is complete.
  int ReadCode(int width) {
    if (count < width) {
      if (pos + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, data + pos, 8);
        bits |= word << count;
        pos += (63 - count) >> 3;
        count |= 56;
      } else {
        while (count < width && pos < size) {
          bits |= uint64_t{data[pos++]} << count;
          count += 8;
        }
        if (count < width) return -1;
      }
    }
    int code = static_cast<int>(bits & ((uint64_t{1} << width) - 1));
    bits >>= width;
    count -= width;
    return code;
  }
};

// The pixel cursor over the 320 x 200 screen. Rows longer than the screen run on into the
// next screen line, as the address is y * 320 + x; bytes beyond the screen are dropped.
struct PixelCursor {
  uint8_t* screen;
  int left, right, x, y, address;

  // False once the cursor has left the screen for good: every later pixel lies further on.
  bool PlotPixel(int colour) {
    if (address < kScreenBytes) screen[address] = static_cast<uint8_t>(colour);
    ++x;
    ++address;
    if (x > right) {
      x = left;
      ++y;
      address = y * kScreenWidth + left;
      if (address >= kScreenBytes) return false;
    }
    return true;
  }
};

std::vector<uint8_t> imageData;

}  // namespace

Verdict ParseHeader(std::span<const uint8_t> file, Header& h, const VersionQuestion& ask) {
  h = Header{};
  HeaderReader in{file};
  for (int i = 0; i < 6; ++i) h.signature.push_back(static_cast<char>(in.Byte()));
  if (h.signature != "GIF87a" && !ask(h.signature)) return Verdict::Declined;

  in.Word();  // logical screen width and height are not used
  in.Word();
  int packed = in.Byte();
  h.background = in.Byte();
  h.aspect = in.Byte();
  h.bitsPerPixel = (packed & 7) + 1;
  if (h.aspect != 0) return Verdict::BadFile;

  // The table is read whether or not the packed byte announces one.
  for (int i = 0; i < (1 << h.bitsPerPixel); ++i) {
    h.red[i] = in.Byte() / 4;
    h.green[i] = in.Byte() / 4;
    h.blue[i] = in.Byte() / 4;
    h.palette[i] = h.red[i] + 256 * h.green[i] + 65536 * h.blue[i];
  }
  if (in.Byte() != ',') return Verdict::BadFile;

  h.left = in.Word();
  h.top = in.Word();
  h.width = in.Word();
  h.height = in.Word();
  h.rightEdge = h.left + h.width - 1;
  int imagePacked = in.Byte();
  if (imagePacked & 0x80) return Verdict::LocalColormap;
  if (imagePacked & 0x40) return Verdict::Interlaced;

  // Sizes outside 1..12 would index the code tables out of range.
  h.minCodeSize = in.Byte();
  if (h.minCodeSize < 1 || h.minCodeSize > 12) return Verdict::BadFile;
  h.firstBlockLength = in.Byte();
  h.dataStart = in.pos;
  return Verdict::Ok;
}

void DecodeImage(const Header& h, std::span<const uint8_t> file, Screen& screen) {
  if (PowerOfTwo[0] == 0) BuildDecoderTables();
  // Every run starts from the state the program starts with.
  PrefixTable.fill(0);
  SuffixTable.fill(0);

  Unblock(file, h.dataStart, h.firstBlockLength, imageData);
  BitReader reader{imageData.data(), imageData.size()};
  PixelCursor cursor{screen.data(), h.left, h.rightEdge,
                     h.left,        h.top,  h.top * kScreenWidth + h.left};
  if (cursor.address >= kScreenBytes) return;

  const int clearCode = PowerOfTwo[h.minCodeSize];
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  const int initialWidth = h.minCodeSize + 1;
  const int pixelMask = PixelMask[h.bitsPerPixel];
  // Additions stop when the table is full; the codes the stream can send are then all known.
  constexpr int kTableEntries = 4096;
  constexpr int kLookupLimit = 4096;  // highest index the table arrays hold

  int nextFree = firstFree;
  int codeWidth = initialWidth;
  int widthLimit = CodeLimit[codeWidth];
  int oldCode = 0;
  int firstPixel = 0;

  for (;;) {
    int code = reader.ReadCode(codeWidth);
    if (code < 0 || code == endCode) return;
    if (code == clearCode) {
      codeWidth = initialWidth;
      widthLimit = CodeLimit[codeWidth];
      nextFree = firstFree;
      code = reader.ReadCode(codeWidth);
      if (code < 0) return;
      oldCode = code;
      firstPixel = pixelMask & code;
      if (!cursor.PlotPixel(firstPixel) || code == endCode) return;
      continue;
    }

    const int inputCode = code;
    int current = code;
    int stackCount = 0;
    if (code >= nextFree) {
      current = oldCode;
      OutputStack[stackCount++] = firstPixel;
    }
    // A corrupt stream can chain codes into a loop or beyond the table; such a string cannot
    // be drawn, and decoding ends there.
    while (current > pixelMask) {
      if (current > kLookupLimit || stackCount >= static_cast<int>(OutputStack.size()) - 1) {
        return;
      }
      OutputStack[stackCount++] = SuffixTable[current];
      current = PrefixTable[current];
    }
    firstPixel = pixelMask & current;
    OutputStack[stackCount++] = firstPixel;
    while (stackCount > 0) {
      if (!cursor.PlotPixel(OutputStack[--stackCount])) return;
    }

    if (nextFree < kTableEntries) {
      PrefixTable[nextFree] = oldCode;
      SuffixTable[nextFree] = firstPixel;
      ++nextFree;
    }
    oldCode = inputCode;
    if (nextFree >= widthLimit && codeWidth < 12) {
      ++codeWidth;
      widthLimit *= 2;
    }
  }
}

Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask) {
  Verdict verdict = ParseHeader(file, header, ask);
  if (verdict != Verdict::Ok) return verdict;
  screen.fill(static_cast<uint8_t>(header.background));
  DecodeImage(header, file, screen);
  return Verdict::Ok;
}

}  // namespace gif
}  // namespace app
