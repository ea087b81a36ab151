// The decoder core: against giflib on files made by a real encoder, and on hand-built streams
// for the header checks, the code loop and the bit reader's sub-block handling.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "app/gifcore.h"
#include "tests/app/gif_builder.h"

namespace {

using app::gif::Header;
using app::gif::Screen;
using app::gif::Verdict;
using testgif::Bytes;
using testgif::Codes;

const app::gif::VersionQuestion kGoOn = [](const std::string&) { return true; };

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
  Verdict verdict;
  Header header;
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
};

Decoded Decode(const Bytes& file, const app::gif::VersionQuestion& ask = kGoOn) {
  Decoded d;
  d.screen->fill(0xEE);
  d.verdict = app::gif::DecodeBytes(file, d.header, *d.screen, ask);
  return d;
}

// ---------------------------------------------------------------------------------------------
// Differential: every pixel of the screen, the palette and the offsets against giflib.

std::vector<std::filesystem::path> Fixtures() {
  std::vector<std::filesystem::path> files;
  for (auto& entry : std::filesystem::directory_iterator(KORVAN_FIXTURES "/gif")) {
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GifDifferential, EveryFixtureMatchesGiflib) {
  auto files = Fixtures();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
      int e;
      DGifCloseFile(g, &e);
    });
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_GE(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& desc = image.ImageDesc;

    Decoded d = Decode(ReadFile(path));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    EXPECT_EQ(d.header.left, desc.Left);
    EXPECT_EQ(d.header.top, desc.Top);
    EXPECT_EQ(d.header.width, desc.Width);
    EXPECT_EQ(d.header.height, desc.Height);
    EXPECT_EQ(d.header.background, gif->SBackGroundColor);

    ASSERT_NE(gif->SColorMap, nullptr);
    for (int i = 0; i < 256; ++i) {
      int32_t want = 0;
      if (i < gif->SColorMap->ColorCount) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        want = c.Red / 4 + 256 * (c.Green / 4) + 65536 * (c.Blue / 4);
        EXPECT_EQ(d.header.red[i], c.Red / 4) << "red " << i;
        EXPECT_EQ(d.header.blue[i], c.Blue / 4) << "blue " << i;
      }
      ASSERT_EQ(d.header.palette[i], want) << "palette entry " << i;
    }

    // Rows run on into the next screen line; nothing lands beyond the screen.
    Screen want;
    want.fill(static_cast<uint8_t>(gif->SBackGroundColor));
    for (int k = 0; k < desc.Width * desc.Height; ++k) {
      int address = (desc.Top + k / desc.Width) * 320 + desc.Left + k % desc.Width;
      if (address < 64000) want[address] = image.RasterBits[k];
    }
    for (int a = 0; a < 64000; ++a) {
      ASSERT_EQ((*d.screen)[a], want[a]) << "pixel (" << a % 320 << ", " << a / 320 << ")";
    }
  }
}

// giflib's own encoder, for a second encoder's streams: every colour depth, offsets, and rows
// that run off the screen.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

TEST(GifDifferential, PicturesEncodedByGiflibMatchPixelForPixel) {
  struct Case {
    int bitsPerPixel, left, top, width, height;
    bool flat = false;  // wide bands of one colour: strings thousands of pixels long
  };
  // The flat wide ones decode far more than the screen shows between two clear codes.
  const Case cases[] = {
      {.bitsPerPixel = 1, .left = 0, .top = 0, .width = 320, .height = 200},
      {.bitsPerPixel = 2, .left = 5, .top = 7, .width = 71, .height = 54},
      {.bitsPerPixel = 3, .left = 100, .top = 20, .width = 120, .height = 90},
      {.bitsPerPixel = 4, .left = 0, .top = 0, .width = 300, .height = 180},
      {.bitsPerPixel = 5, .left = 250, .top = 150, .width = 100, .height = 80},
      {.bitsPerPixel = 6, .left = 1, .top = 1, .width = 318, .height = 198},
      {.bitsPerPixel = 7, .left = 0, .top = 190, .width = 640, .height = 30},
      {.bitsPerPixel = 8, .left = 0, .top = 0, .width = 320, .height = 200},
      {.bitsPerPixel = 8, .left = 0, .top = 0, .width = 3000, .height = 200, .flat = true},
      {.bitsPerPixel = 1, .left = 10, .top = 3, .width = 2000, .height = 150, .flat = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bitsPerPixel << " width " << c.width);
    const int colours = 1 << c.bitsPerPixel;
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, WriteToBytes, &error);
    ASSERT_NE(gif, nullptr);
    EGifSetGifVersion(gif, false);
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i) {
      map->Colors[i] = {static_cast<GifByteType>(i * 255 / colours),
                        static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 13)};
    }
    ASSERT_EQ(EGifPutScreenDesc(gif, 320, 200, c.bitsPerPixel, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, c.left, c.top, c.width, c.height, false, nullptr), GIF_OK);
    std::vector<GifPixelType> pixels(c.width * c.height);
    uint32_t noise = 99;
    for (int k = 0; k < c.width * c.height; ++k) {
      noise = noise * 1103515245 + 12345;
      int smooth = c.flat ? (k / c.width) / 40 : (k % c.width) / 5 + (k / c.width) / 3;
      pixels[k] = static_cast<GifPixelType>(((noise >> 29) == 0 ? noise >> 20 : smooth) % colours);
    }
    for (int y = 0; y < c.height; ++y) {
      ASSERT_EQ(EGifPutLine(gif, pixels.data() + y * c.width, c.width), GIF_OK);
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);

    Decoded d = Decode(file);
    ASSERT_EQ(d.verdict, Verdict::Ok);
    EXPECT_EQ(d.header.bitsPerPixel, c.bitsPerPixel);
    Screen want;
    want.fill(0);
    for (int k = 0; k < c.width * c.height; ++k) {
      int address = (c.top + k / c.width) * 320 + c.left + k % c.width;
      if (address < 64000) want[address] = pixels[k];
    }
    for (int a = 0; a < 64000; ++a) {
      ASSERT_EQ((*d.screen)[a], want[a]) << "pixel (" << a % 320 << ", " << a / 320 << ")";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Header checks, in the order the file is read.

testgif::Layout TwoColourLayout() {
  testgif::Layout s;
  s.bitsPerPixel = 1;
  s.minCodeSize = 2;
  s.width = 4;
  s.data =
      testgif::SubBlocks(testgif::PackCodes({{4, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 4}, {5, 4}}), 255);
  return s;
}

TEST(GifHeader, VerdictsFollowTheChecksInOrder) {
  struct Case {
    const char* what;
    void (*change)(testgif::Layout&);
    Verdict want;
  };
  const Case cases[] = {
      {"plain GIF87a", [](testgif::Layout&) {}, Verdict::Ok},
      {"aspect byte set", [](testgif::Layout& s) { s.aspect = 49; }, Verdict::BadFile},
      {"extension before the image",
       [](testgif::Layout& s) {
         s.beforeImage = {'!', 0xF9, 0};
       },
       Verdict::BadFile},
      {"local colour table", [](testgif::Layout& s) { s.imagePacked = 0x80; },
       Verdict::LocalColormap},
      {"local table and interlace: only the first is told",
       [](testgif::Layout& s) { s.imagePacked = 0xC0; }, Verdict::LocalColormap},
      {"interlaced", [](testgif::Layout& s) { s.imagePacked = 0x40; }, Verdict::Interlaced},
      {"other packed bits ignored", [](testgif::Layout& s) { s.imagePacked = 0x27; }, Verdict::Ok},
      {"code size 0", [](testgif::Layout& s) { s.minCodeSize = 0; }, Verdict::BadFile},
      {"code size 1", [](testgif::Layout& s) { s.minCodeSize = 1; }, Verdict::Ok},
      {"code size 12", [](testgif::Layout& s) { s.minCodeSize = 12; }, Verdict::Ok},
      {"code size 13", [](testgif::Layout& s) { s.minCodeSize = 13; }, Verdict::BadFile},
      {"code size 255", [](testgif::Layout& s) { s.minCodeSize = 255; }, Verdict::BadFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testgif::Layout s = TwoColourLayout();
    c.change(s);
    EXPECT_EQ(Decode(testgif::Build(s)).verdict, c.want);
  }
}

TEST(GifHeader, OtherVersionsAskAndTheAnswerDecides) {
  testgif::Layout s = TwoColourLayout();
  s.signature = "GIF89a";
  std::vector<std::string> asked;
  auto refuse = [&](const std::string& sig) {
    asked.push_back(sig);
    return false;
  };
  EXPECT_EQ(Decode(testgif::Build(s), refuse).verdict, Verdict::Declined);
  EXPECT_EQ(asked, std::vector<std::string>{"GIF89a"});
  EXPECT_EQ(Decode(testgif::Build(s)).verdict, Verdict::Ok);

  // Going on with a GIF89a file that carries an extension block then fails.
  s.beforeImage = {'!', 0xFE, 2, 'h', 'i', 0};
  EXPECT_EQ(Decode(testgif::Build(s)).verdict, Verdict::BadFile);

  // The plain signature asks nothing.
  s = TwoColourLayout();
  asked.clear();
  EXPECT_EQ(Decode(testgif::Build(s), refuse).verdict, Verdict::Ok);
  EXPECT_TRUE(asked.empty());
}

TEST(GifHeader, TruncatedHeadersEndAsBadFile) {
  Bytes whole = testgif::Build(TwoColourLayout());
  // Up to the code size byte: reading on gives zeros, so the separator or the code size fails.
  const size_t codeSizeAt = 6 + 7 + 6 + 10;
  for (size_t n = 6; n <= codeSizeAt; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Decode(Bytes(whole.begin(), whole.begin() + n)).verdict, Verdict::BadFile);
  }
  EXPECT_EQ(Decode(Bytes(whole.begin(), whole.begin() + codeSizeAt + 1)).verdict, Verdict::Ok);
}

TEST(GifHeader, ColourTableBecomesSixBitComponents) {
  testgif::Layout s = TwoColourLayout();
  s.colours = {255, 4, 3, 128, 252, 7};
  Decoded d = Decode(testgif::Build(s));
  ASSERT_EQ(d.verdict, Verdict::Ok);
  EXPECT_EQ(d.header.red[0], 63);
  EXPECT_EQ(d.header.green[0], 1);
  EXPECT_EQ(d.header.blue[0], 0);
  EXPECT_EQ(d.header.palette[0], 63 + 256 * 1);
  EXPECT_EQ(d.header.palette[1], 32 + 256 * 63 + 65536 * 1);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(d.header.palette[i], 0) << i;
}

TEST(GifHeader, TableSizeFollowsPackedBitsEvenWithoutTheFlag) {
  // Bits per pixel 3 with the global-table flag clear: 8 entries are still read.
  testgif::Layout s = TwoColourLayout();
  s.bitsPerPixel = 3;
  for (int i = 0; i < 24; ++i) s.colours.push_back(static_cast<uint8_t>(4 * i));
  Bytes file = testgif::Build(s);
  file[10] &= 0x7F;
  Decoded d = Decode(file);
  ASSERT_EQ(d.verdict, Verdict::Ok);
  EXPECT_EQ(d.header.bitsPerPixel, 3);
  EXPECT_EQ(d.header.blue[7], 23);
  EXPECT_EQ(d.header.palette[8], 0);
}

// ---------------------------------------------------------------------------------------------
// The code loop.

// The pixels drawn from (left, top) on, read back row by row from an image of `width`.
std::vector<int> Row(const Screen& screen, int x, int y, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(screen[y * 320 + x + i]);
  return out;
}

testgif::Layout EightBitLayout(const Codes& codes, int width, int blockSize = 255) {
  testgif::Layout s;
  s.bitsPerPixel = 8;
  s.minCodeSize = 8;
  s.width = width;
  s.height = 1;
  s.background = 9;
  s.data = testgif::SubBlocks(testgif::PackCodes(codes), blockSize);
  return s;
}

TEST(GifCodes, TablesNotBuiltAreRefusedBeforeAnyPixel) {
  // With tables of zeros the clear code would be 0 and the code width run past 12.
  testgif::Layout s = TwoColourLayout();
  s.minCodeSize = 12;
  const Bytes file = testgif::Build(s);
  Header h;
  ASSERT_EQ(app::gif::ParseHeader(file, h, kGoOn), Verdict::Ok);
  const app::gif::DecoderTables unbuilt;
  const auto work = std::make_unique<app::gif::DecoderWork>();
  auto screen = std::make_unique<Screen>();
  screen->fill(0xEE);
  EXPECT_THROW(app::gif::DecodeImage(h, unbuilt, file, *screen, *work), std::logic_error);
  EXPECT_EQ(Row(*screen, 0, 0, 2), (std::vector<int>{0xEE, 0xEE}));
}

TEST(GifCodes, TwoColourImageUsesItsSmallCodes) {
  // Clear 4, end 5, first free 6, width 3 growing at 8, pixel mask 1.
  Codes codes = {{4, 3}, {1, 3}, {0, 3}, {6, 3}, {7, 4}, {8, 4}, {5, 4}};
  testgif::Layout s = TwoColourLayout();
  s.width = 20;
  s.background = 1;
  s.data = testgif::SubBlocks(testgif::PackCodes(codes), 255);
  Decoded d = Decode(testgif::Build(s));
  ASSERT_EQ(d.verdict, Verdict::Ok);
  // 1 | 0 | 6 = "1 0" | 7 = "0 1" | 8 = "1 0 0" (made from 6 and the first pixel of 7).
  std::vector<int> want = {1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1};
  EXPECT_EQ(Row(*d.screen, 0, 0, 12), want);
}

TEST(GifCodes, MinimumCodeSizeOneWidensOnlyAfterTheFirstAddition) {
  // Clear 2, end 3, first free 4 = the limit of 2-bit codes. The code after the clear adds
  // nothing, so the next one is still read with 2 bits; its addition (entry 4 = "1 0")
  // widens the codes to 3 bits. Pixels follow, enough for the data to fill whole words.
  std::vector<int> codes = {2, 1, 0, 4};
  std::vector<int> want = {1, 0, 1, 0};
  for (int k = 0; k < 60; ++k) {
    codes.push_back(k % 3 == 0 ? 0 : 1);
    want.push_back(codes.back());
  }
  codes.push_back(3);
  testgif::Layout s = TwoColourLayout();
  s.minCodeSize = 1;
  s.width = 320;
  s.background = 1;
  s.data = testgif::SubBlocks(testgif::PackCodes(testgif::Scheduled(codes, 1)), 255);
  Decoded d = Decode(testgif::Build(s));
  ASSERT_EQ(d.verdict, Verdict::Ok);
  want.push_back(1);  // the background after the end code
  EXPECT_EQ(Row(*d.screen, 0, 0, static_cast<int>(want.size())), want);
}

TEST(GifCodes, ClearAndEndCodesAmongThePixelsKeepTheirMeaning) {
  // Four colours with a minimum code size of 1: the clear code 2 and the end code 3 are also
  // colour indices, and they clear and end. 1 and 0 add entries 4 and 5 (the second widens to
  // 3 bits); the clear code takes the width back to 2 and draws the code after it, 1, as a
  // pixel; 1 adds entry 4 again; the end code ends before the last two codes.
  const std::vector<int> codes = {1, 0, 2, 1, 1, 3, 0, 0};
  for (const int copies : {1, 40}) {
    SCOPED_TRACE(copies);
    // Pixels before the stream make it long enough for the copied codes to take it.
    std::vector<int> stream, want;
    for (int k = 0; k < copies; ++k) {
      stream.push_back(1);
      want.push_back(1);
    }
    stream.insert(stream.end(), codes.begin(), codes.end());
    for (int p : {1, 0, 1, 1}) want.push_back(p);
    testgif::Layout s;
    s.bitsPerPixel = 2;
    s.minCodeSize = 1;
    s.width = 320;
    s.background = 3;
    s.data = testgif::SubBlocks(testgif::PackCodes(testgif::Scheduled(stream, 1)), 255);
    Decoded d = Decode(testgif::Build(s));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    want.push_back(3);  // the background after the end code
    EXPECT_EQ(Row(*d.screen, 0, 0, static_cast<int>(want.size())), want);
  }
}

TEST(GifCodes, CodeEqualToNextFreeRepeatsTheOldStringAndItsFirstPixel) {
  // 7, then 258 which is the next free code: "7 7"; then 259 (also next free): "7 7 7".
  Codes codes = {{256, 9}, {7, 9}, {258, 9}, {259, 9}, {257, 9}};
  Decoded d = Decode(testgif::Build(EightBitLayout(codes, 10)));
  ASSERT_EQ(d.verdict, Verdict::Ok);
  EXPECT_EQ(Row(*d.screen, 0, 0, 7), (std::vector<int>{7, 7, 7, 7, 7, 7, 9}));
}

TEST(GifCodes, ClearThenEndStillPlotsOnePixel) {
  // The code after a clear is plotted before the loop sees that it was the end code.
  Codes codes = {{256, 9}, {257, 9}};
  Decoded d = Decode(testgif::Build(EightBitLayout(codes, 4)));
  EXPECT_EQ(Row(*d.screen, 0, 0, 3), (std::vector<int>{257 & 255, 9, 9}));
}

TEST(GifCodes, StreamWithoutLeadingClearStartsFromEmptyState) {
  // The old code starts at 0, so the first data code already makes entry 258 = (0, 3).
  Codes codes = {{3, 9}, {258, 9}, {257, 9}};
  Decoded d = Decode(testgif::Build(EightBitLayout(codes, 8)));
  EXPECT_EQ(Row(*d.screen, 0, 0, 4), (std::vector<int>{3, 0, 3, 9}));
}

// A run of literal codes after one clear: every data code after the first adds an entry, so
// entry 258 + j - 1 holds (literal j - 1, literal j).
struct LiteralRun {
  std::vector<int> codes;
  std::vector<int> pixels;
};

LiteralRun Literals(int count) {
  LiteralRun run;
  run.codes.push_back(256);
  for (int j = 0; j < count; ++j) {
    int literal = (j * 37 + j / 256) & 255;
    run.codes.push_back(literal);
    run.pixels.push_back(literal);
  }
  return run;
}

testgif::Layout EightBit(const std::vector<int>& codes, int width, int height,
                         int blockSize = 255) {
  testgif::Layout s = EightBitLayout(testgif::Scheduled(codes, 8), width, blockSize);
  s.height = height;
  return s;
}

TEST(GifCodes, WidthGrowsAtEachLimitAndStaysAtTwelve) {
  // Around the limits 512, 1024, 2048 and the full table, and long past it.
  for (int literals : {254, 255, 256, 766, 767, 1790, 1791, 3837, 3838, 3839, 5000}) {
    SCOPED_TRACE(literals);
    LiteralRun run = Literals(literals);
    // Refer back to the newest entry and to the oldest, then end.
    int newest = std::min(4095, 258 + literals - 2);
    int j = newest - 257;
    run.codes.insert(run.codes.end(), {newest, 258, 257});
    run.pixels.insert(run.pixels.end(),
                      {run.pixels[j - 1], run.pixels[j], run.pixels[0], run.pixels[1]});
    Decoded d = Decode(testgif::Build(EightBit(run.codes, 320, 200)));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    for (size_t k = 0; k < run.pixels.size(); ++k) {
      ASSERT_EQ((*d.screen)[k], run.pixels[k]) << "pixel " << k;
    }
    EXPECT_EQ((*d.screen)[run.pixels.size()], 9) << "the end code ends the image";
  }
}

TEST(GifCodes, SubBlockBoundariesInsideCodesLoseNoBit) {
  LiteralRun run = Literals(700);  // widths 9 and 10, so codes straddle every byte boundary
  run.codes.push_back(257);
  std::unique_ptr<Screen> reference;
  for (int blockSize : {255, 1, 2, 3, 7, 254}) {
    SCOPED_TRACE(blockSize);
    Decoded d = Decode(testgif::Build(EightBit(run.codes, 320, 10, blockSize)));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    for (size_t k = 0; k < run.pixels.size(); ++k) {
      ASSERT_EQ((*d.screen)[k], run.pixels[k]) << "pixel " << k;
    }
    if (!reference) {
      reference = std::move(d.screen);
    } else {
      EXPECT_TRUE(*reference == *d.screen);
    }
  }
}

TEST(GifCodes, FileEndingBeforeTheEndCodeKeepsWhatWasDrawn) {
  LiteralRun run = Literals(300);
  run.codes.push_back(257);
  testgif::Layout s = EightBit(run.codes, 320, 1, 16);
  s.trailer = false;
  Bytes whole = testgif::Build(s);
  const size_t dataStart = whole.size() - s.data.size();
  // Cut anywhere in the data: a growing prefix of the pixels, background behind it.
  size_t before = 0;
  for (size_t cut = dataStart; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Decoded d = Decode(Bytes(whole.begin(), whole.begin() + cut));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    size_t drawn = 0;
    while (drawn < run.pixels.size() && (*d.screen)[drawn] == run.pixels[drawn]) ++drawn;
    for (size_t k = drawn; k < 320; ++k) ASSERT_EQ((*d.screen)[k], 9) << k;
    ASSERT_GE(drawn, before);
    ASSERT_LE(drawn, before + 2);
    before = drawn;
  }
  EXPECT_EQ(before, run.pixels.size());
}

TEST(GifCodes, ZeroLengthByteBeforeTheEndCodeIsFollowedByData) {
  // The byte count never matches again after a length of 0, so what follows is read as codes.
  Bytes first = testgif::PackCodes({{4, 3}, {1, 3}, {1, 3}});  // 9 bits; 7 zero bits follow
  testgif::Layout s = TwoColourLayout();
  s.width = 10;
  s.background = 3;
  s.data = {2, first[0], first[1], 0};
  // The zero bits gave two codes 0 (widths 3 and 4); the width is now 4.
  Bytes rest = testgif::PackCodes({{1, 4}, {5, 4}});
  s.data.insert(s.data.end(), rest.begin(), rest.end());
  s.trailer = false;
  Decoded d = Decode(testgif::Build(s));
  EXPECT_EQ(Row(*d.screen, 0, 0, 6), (std::vector<int>{1, 1, 0, 0, 1, 3}));
}

TEST(GifCodes, CorruptChainsEndTheDecodingInsteadOfLooping) {
  // Entries made from codes that do not exist yet chain into a loop (300 -> 300 here).
  std::vector<int> codes = {256, 1};
  for (int j = 0; j < 40; ++j) codes.push_back(511);
  for (int j = 0; j < 300; ++j) codes.push_back(300);
  codes.push_back(257);
  Decoded d = Decode(testgif::Build(EightBit(codes, 320, 200)));
  EXPECT_EQ(d.verdict, Verdict::Ok);
  EXPECT_EQ(Row(*d.screen, 0, 0, 3), (std::vector<int>{1, 1, 1}));

  // With code size 12 the codes are 13 bits wide and may point past the table.
  Codes wide = {{4096, 13}, {5, 13}, {8191, 13}, {8000, 13}, {4097, 13}};
  testgif::Layout t = EightBitLayout(wide, 320);
  t.minCodeSize = 12;
  Decoded e = Decode(testgif::Build(t));
  EXPECT_EQ(e.verdict, Verdict::Ok);
  EXPECT_EQ(Row(*e.screen, 0, 0, 4), (std::vector<int>{5, 5, 5, 9}));
}

TEST(GifPlacement, OffsetsBackgroundAndRowsRunningOn) {
  // 3 x 2 image at (10, 5): each row starts again at x = 10; the background covers the rest.
  Codes codes = {{4, 3}, {1, 3}, {0, 3}, {1, 3}, {1, 4}, {1, 4}, {0, 4}, {5, 4}};
  testgif::Layout s = TwoColourLayout();
  s.left = 10;
  s.top = 5;
  s.width = 3;
  s.height = 2;
  s.background = 0xAB;
  s.data = testgif::SubBlocks(testgif::PackCodes(codes), 255);
  Decoded d = Decode(testgif::Build(s));
  ASSERT_EQ(d.verdict, Verdict::Ok);
  EXPECT_EQ(Row(*d.screen, 10, 5, 3), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(Row(*d.screen, 10, 6, 3), (std::vector<int>{1, 1, 0}));
  int covered = 0;
  for (int a = 0; a < 64000; ++a) covered += (*d.screen)[a] != 0xAB;
  EXPECT_EQ(covered, 6) << "the image's pixels and nothing else";
}

TEST(GifPlacement, ImagesBeyondTheScreenWriteNothingOutsideIt) {
  struct Case {
    int left, top, width, height;
  };
  const Case cases[] = {
      {.left = 0, .top = 0, .width = 400, .height = 300},
      {.left = 300, .top = 190, .width = 100, .height = 50},
      {.left = 0, .top = 199, .width = 65535, .height = 2},
      {.left = 319, .top = 0, .width = 1, .height = 250},
      {.left = 65535, .top = 65535, .width = 10, .height = 10},
      {.left = 0, .top = 0, .width = 0, .height = 100},
  };
  LiteralRun run = Literals(6000);
  run.codes.push_back(257);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    testgif::Layout s = EightBit(run.codes, c.width, c.height);
    s.left = c.left;
    s.top = c.top;
    Decoded d = Decode(testgif::Build(s));
    ASSERT_EQ(d.verdict, Verdict::Ok);
    int w = std::max(c.width, 1);
    Screen want;
    want.fill(9);
    for (size_t k = 0; k < run.pixels.size(); ++k) {
      int64_t address = int64_t{c.top + static_cast<int>(k) / w} * 320 + c.left + int(k) % w;
      if (address < 64000) want[address] = static_cast<uint8_t>(run.pixels[k]);
    }
    EXPECT_TRUE(want == *d.screen);
  }
}

}  // namespace
