// The decoder's fast code reader against a bit-by-bit reader: the same screen for streams of
// every shape, valid or not, with sub-blocks of any length (zero included) and files cut
// anywhere.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "app/gifcore.h"
#include "tests/app/gif_builder.h"
#include "tests/app/gif_literal.h"

namespace {

using app::gif::Screen;
using testgif::Bytes;

using testgif::LiteralDecoder;

// Image data cut into sub-blocks of random lengths; now and then a length of 0 in the middle,
// behind which the program reads everything as data.
Bytes RandomBlocks(const Bytes& data, std::mt19937& rng) {
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    const int kind = static_cast<int>(rng() % 40);
    if (kind == 0) {
      out.push_back(0);
      out.insert(out.end(), data.begin() + i, data.end());
      return out;
    }
    size_t n = kind < 20 ? 255 : 1 + rng() % 255;
    n = std::min(n, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
    i += n;
  }
  out.push_back(0);
  return out;
}

// What the bit-by-bit reader draws from `file` on a screen of the picture's background.
std::unique_ptr<Screen> BitByBit(const Bytes& file, const app::gif::Header& header,
                                 const testgif::Layout& s) {
  auto want = std::make_unique<Screen>();
  want->fill(static_cast<uint8_t>(s.background));
  LiteralDecoder(file, header.dataStart, header.firstBlockLength, *want)
      .Run(s.bitsPerPixel, s.minCodeSize, s.left, s.top, s.width);
  return want;
}

// `file` decoded as it is read: handed over in pieces of 1 to `most` bytes, onto a screen of
// zeros (the decoder paints all of it).
std::unique_ptr<Screen> InPieces(const Bytes& file, const app::gif::Header& header, size_t most,
                                 std::mt19937& rng, const app::gif::DecoderTables& tables,
                                 app::gif::DecoderWork& work) {
  auto pieces = std::make_unique<Screen>();
  size_t at = std::min(header.dataStart, file.size());
  app::gif::DecodeImage(
      header, tables,
      [&]() -> std::span<const uint8_t> {
        const size_t n = std::min<size_t>(1 + rng() % most, file.size() - at);
        at += n;
        return std::span<const uint8_t>(file).subspan(at - n, n);
      },
      *pieces, work);
  return pieces;
}

testing::AssertionResult SameScreen(const Screen& got, const Screen& want) {
  for (int a = 0; a < 64000; ++a) {
    if (got[a] != want[a]) {
      return testing::AssertionFailure() << "pixel (" << a % 320 << ", " << a / 320 << ") is "
                                         << int{got[a]} << ", not " << int{want[a]};
    }
  }
  return testing::AssertionSuccess();
}

// A random stream of codes of every kind for pixels of `bitsPerPixel` bits and the given
// minimum code size, in a random place, decoded whole and in pieces with the caller's work
// state; both must draw what the bit-by-bit reader draws.
void DrawsWhatTheBitByBitReaderDraws(std::mt19937& rng, int bitsPerPixel, int minCodeSize,
                                     const app::gif::DecoderTables& tables,
                                     app::gif::DecoderWork& work) {
  {
    testgif::Layout s;
    s.bitsPerPixel = bitsPerPixel;
    s.minCodeSize = minCodeSize;
    s.background = static_cast<int>(rng() % 256);
    const bool big = rng() % 4 == 0;
    s.left = static_cast<int>(rng() % (big ? 400 : 50));
    s.top = static_cast<int>(rng() % (big ? 250 : 50));
    // Now and then as wide as the screen, so that the rows follow each other on it.
    s.width = rng() % 4 == 0 ? 320 : static_cast<int>(rng() % (big ? 700 : 330));
    s.height = 1 + static_cast<int>(rng() % 200);

    // Codes of every kind: clears, pixels, known strings, the next free code, codes not yet
    // defined, and rarely the end code.
    const int clear = 1 << s.minCodeSize;
    std::vector<int> codes;
    if (rng() % 5 != 0) codes.push_back(clear);
    int nextFree = clear + 2;
    const int count = static_cast<int>(rng() % 6000);
    for (int k = 0; k < count; ++k) {
      const int kind = static_cast<int>(rng() % 100);
      int code;
      if (kind < 2) {
        code = clear;
      } else if (kind < 3) {
        code = clear + 1;
      } else if (kind < 45) {
        code = static_cast<int>(rng() % (1 << s.bitsPerPixel));
      } else if (kind < 85) {
        code = clear + 2 + static_cast<int>(rng() % std::max(1, nextFree - clear - 2));
      } else if (kind < 92) {
        code = nextFree;
      } else {
        code = static_cast<int>(rng() % std::min(8192, 4 * nextFree));
      }
      codes.push_back(code);
      nextFree = code == clear ? clear + 2 : std::min(4096, nextFree + 1);
    }
    Bytes data = testgif::PackCodes(testgif::Scheduled(codes, s.minCodeSize));
    for (int k = static_cast<int>(rng() % 8); k > 0; --k) data.push_back(rng() & 0xFF);
    s.data = RandomBlocks(data, rng);
    Bytes file = testgif::Build(s);
    if (rng() % 3 == 0) file.resize(file.size() - rng() % std::max<size_t>(1, s.data.size()));

    app::gif::Header header;
    auto got = std::make_unique<Screen>();
    ASSERT_EQ(app::gif::DecodeBytes(
                  file, header, *got, [](const std::string&) { return true; }, tables, work),
              app::gif::Verdict::Ok);
    const auto want = BitByBit(file, header, s);
    ASSERT_TRUE(SameScreen(*got, *want));
    // The same file handed over in pieces of 1 to 40 bytes, as a file is read.
    ASSERT_TRUE(SameScreen(*InPieces(file, header, 40, rng, tables, work), *want))
        << "decoded from pieces";
  }
}

// One work state serves every decode, as it serves a caller that keeps it: what a decode
// leaves in it must not change the next one's pixels.
TEST(GifLiteralReader, RandomStreamsDrawWhatTheBitByBitReaderDraws) {
  std::mt19937 rng(20261222);
  app::gif::DecoderTables tables;
  app::gif::BuildDecoderTables(tables);
  const auto work = std::make_unique<app::gif::DecoderWork>();
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int bitsPerPixel = 1 + static_cast<int>(rng() % 8);
    const int minCodeSize =
        rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 12) : std::max(2, bitsPerPixel);
    DrawsWhatTheBitByBitReaderDraws(rng, bitsPerPixel, minCodeSize, tables, *work);
    if (HasFatalFailure()) return;
  }
}

// Every pairing of pixel and code sizes, those where the clear and end codes lie among the
// pixels (2 bits per pixel, minimum code size 1) and those where pixels lie beyond the first
// free code among them.
TEST(GifLiteralReader, EveryPixelAndCodeSizeDrawsWhatTheBitByBitReaderDraws) {
  std::mt19937 rng(20270103);
  app::gif::DecoderTables tables;
  app::gif::BuildDecoderTables(tables);
  const auto work = std::make_unique<app::gif::DecoderWork>();
  for (int bitsPerPixel = 1; bitsPerPixel <= 8; ++bitsPerPixel) {
    for (int minCodeSize = 1; minCodeSize <= 12; ++minCodeSize) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << bitsPerPixel << " bits per pixel, minimum code size "
                                        << minCodeSize << ", round " << round);
        DrawsWhatTheBitByBitReaderDraws(rng, bitsPerPixel, minCodeSize, tables, *work);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Pictures as wide as the screen, drawn straight into it, with more output since the last
// clear code than fits before the screen's end: strings that grow, a clear code on the way
// or none, and a code beyond the next free one near the end or not. Some start part of the
// way down or in from the left edge.
TEST(GifLiteralReader, ScreenWidePicturesDrawWhatTheBitByBitReaderDraws) {
  std::mt19937 rng(20270104);
  app::gif::DecoderTables tables;
  app::gif::BuildDecoderTables(tables);
  const auto work = std::make_unique<app::gif::DecoderWork>();
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    testgif::Layout s;
    s.bitsPerPixel = 8;
    s.minCodeSize = 8;
    s.width = 320;
    s.height = 200;
    constexpr std::array<int, 4> kTop = {0, 37, 120, 150};
    s.top = kTop[round % 4];
    s.left = round % 5 == 0 ? static_cast<int>(rng() % 20) : 0;
    s.background = 7;
    const bool clearOnTheWay = round % 2 == 0;
    // Where a code beyond the next free one comes, if one does: before or after the output
    // has left the screen for the work state.
    constexpr std::array<int, 8> kBeyondAt = {300, 1200, 2600, 3000, 3400, 3800, 4200, 5000};
    const int beyondAt = round % 3 == 1 ? kBeyondAt[round / 3] : -1;
    // The code after a clear code adds no entry.
    std::vector<int> codes = {256, static_cast<int>(rng() % 256)};
    int nextFree = 258;
    for (int k = 0; k < 9000; ++k) {
      if (clearOnTheWay && k == 2500) {
        codes.push_back(256);
        codes.push_back(static_cast<int>(rng() % 256));
        nextFree = 258;
        continue;
      }
      if (k == beyondAt && nextFree < 4000) {
        codes.push_back(nextFree + 3);
      } else {
        const int kind = static_cast<int>(rng() % 100);
        if (kind < 15 || nextFree == 258) {
          codes.push_back(static_cast<int>(rng() % 256));
        } else if (kind < 90) {
          // A string added a moment ago: strings grow long.
          codes.push_back(std::max(258, nextFree - 1 - static_cast<int>(rng() % 24)));
        } else {
          codes.push_back(std::min(nextFree, 4095));
        }
      }
      nextFree = std::min(4096, nextFree + 1);
    }
    codes.push_back(257);
    s.data = RandomBlocks(testgif::PackCodes(testgif::Scheduled(codes, s.minCodeSize)), rng);
    const Bytes file = testgif::Build(s);

    app::gif::Header header;
    auto got = std::make_unique<Screen>();
    ASSERT_EQ(app::gif::DecodeBytes(
                  file, header, *got, [](const std::string&) { return true; }, tables, *work),
              app::gif::Verdict::Ok);
    const auto want = BitByBit(file, header, s);
    ASSERT_TRUE(SameScreen(*got, *want));
    // In pieces of 1 to 3000 bytes.
    ASSERT_TRUE(SameScreen(*InPieces(file, header, 3000, rng, tables, *work), *want))
        << "decoded from pieces";
  }
}

// Long strings in a wide image: far more output between two clear codes than the decoder keeps
// for copying, then a clear code and more of the same, with pixels of other colours between.
TEST(GifLiteralReader, LongStringsBetweenClearCodesDrawWhatTheBitByBitReaderDraws) {
  for (const int width : {1200, 700}) {
    SCOPED_TRACE(width);
    testgif::Layout s;
    s.bitsPerPixel = 2;
    s.minCodeSize = 2;
    s.width = width;
    s.height = 200;
    std::vector<int> codes;
    for (int round = 0; round < 2; ++round) {
      codes.push_back(4);  // clear
      codes.push_back(1);
      // Each code the one just added: a run of colour 1 one pixel longer each time.
      for (int code = 6; code <= 700; ++code) codes.push_back(code);
      for (int k = 0; k < 100; ++k) {
        codes.push_back(700);
        codes.push_back(k % 3 + 1);
        codes.push_back(400 + k);
      }
    }
    codes.push_back(5);
    s.data = testgif::SubBlocks(testgif::PackCodes(testgif::Scheduled(codes, s.minCodeSize)), 255);
    Bytes file = testgif::Build(s);

    app::gif::Header header;
    auto got = std::make_unique<Screen>();
    ASSERT_EQ(app::gif::DecodeBytes(file, header, *got, [](const std::string&) { return true; }),
              app::gif::Verdict::Ok);
    ASSERT_TRUE(SameScreen(*got, *BitByBit(file, header, s)));
  }
}

}  // namespace
