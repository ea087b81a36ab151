// The GIF decoder's machine-free core: constant tables, header checks and the LZW code loop
// over a file read in pieces, drawing into a 320 x 200 byte screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gamecolours/gamecolours.h"

namespace app {

namespace detail {
inline constexpr std::array<int32_t, 35> kDecoderValues = {
    4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,  //
    1, 3, 7,  15, 31, 63,  127, 255,                          //
    1, 2, 4,  8,  16, 32,  64,  128, 256,  512,  1024, 2048, 4096, 8192, 16384};
constexpr std::array<int32_t, 84> JoinStoredValues() {
  std::array<int32_t, 84> all{};
  for (size_t i = 0; i < kDecoderValues.size(); ++i) all[i] = kDecoderValues[i];
  for (size_t i = 0; i < gamecolours::kValues.size(); ++i) {
    all[kDecoderValues.size() + i] = gamecolours::kValues[i];
  }
  return all;
}
}  // namespace detail

// The program's stored constants, read in this order: the twelve CodeLimit values, the eight
// PixelMask values, the fifteen PowerOfTwo values, then the 49 game colours of indices 207..255
// (kept in the gamecolours leaf, which the host's picture bridge shares).
inline constexpr std::array<int32_t, 84> kStoredValues = detail::JoinStoredValues();
// Where the game colours start in kStoredValues.
inline constexpr int kGameColoursAt = 35;

// Constant tables, indexed as named: BitValue 1..8, CodeLimit by code width 2..13,
// PixelMask 1..8, PowerOfTwo 0..14. Unused low elements stay 0.
extern std::array<int, 9> BitValue;
extern std::array<int, 14> CodeLimit;
extern std::array<int, 9> PixelMask;
extern std::array<int, 15> PowerOfTwo;

void BuildDecoderTables();

// The string table and the output stack: 12-bit prefix codes, 8-bit pixels. The stack holds
// 4097 entries, room for the longest string the table can describe, so it never overflows.
// The string table lives in the decoder's working memory (gif::DecoderWork), beside the
// tables the code loop uses with it.
extern std::array<uint16_t, 4097>& PrefixTable;
extern std::array<uint8_t, 4097>& SuffixTable;
extern std::array<uint8_t, 4097> OutputStack;

namespace gif {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenBytes = 64000;
using Screen = std::array<uint8_t, kScreenBytes>;

// How the header checks came out; every verdict but Ok ends the program.
enum class Verdict { Ok, Declined, BadFile, LocalColormap, Interlaced };

// The text printed for a verdict ("" for Ok and for a declined version question).
std::string VerdictMessage(Verdict verdict);

struct Header {
  std::string signature;
  int bitsPerPixel = 0;
  int background = 0;
  int aspect = 0;
  std::array<int32_t, 256> palette{};
  std::array<int, 256> red{}, green{}, blue{};
  int left = 0, top = 0, width = 0, height = 0, rightEdge = 0;
  int minCodeSize = 0;
  int firstBlockLength = 0;
  size_t dataStart = 0;  // offset of the first byte after the first sub-block's length byte
};

// The most bytes the header checks read: signature, screen descriptor, a colour table of 256
// entries, separator, image descriptor, minimum code size and the first length byte.
inline constexpr size_t kLongestHeader = 6 + 7 + 3 * 256 + 1 + 9 + 1 + 1;

// Asked when the signature is not "GIF87a"; true goes on.
using VersionQuestion = std::function<bool(const std::string& signature)>;

// Checks the file's header in the order the program reads it, up to and including the first
// sub-block's length byte. Bytes past the end of the file read as 0.
Verdict ParseHeader(std::span<const uint8_t> file, Header& header, const VersionQuestion& ask);

// Hands the decoder the file's bytes from the header's dataStart on, one piece at a time in
// file order; an empty piece is the end of the file. The decoder asks only for as much as it
// needs, and a piece stays valid until the next call.
using ByteSource = std::function<std::span<const uint8_t>()>;

// The decoder's working memory, taken once and kept for the run: the image data with its
// length bytes taken out, the pixels decoded since the last clear code (each string the table
// holds is a stretch of them), and where each code's string lies there.
struct DecoderWork {
  // Room for 2^17 pixels between clear codes, the codes' own pixels before them and the
  // strings of a few codes after them, with 16 bytes to spare for copies that run past a
  // string.
  static constexpr size_t kOutputBytes = 258 + (size_t{1} << 17) + 4 * 4096 + 32;
  static constexpr size_t kDataBytes = 16384;
  std::array<uint8_t, kDataBytes> data{};
  std::array<uint32_t, 4097> strings{};
  std::array<uint16_t, 4097> prefix{};
  std::array<uint8_t, 4097> suffix{};
  std::array<uint8_t, kOutputBytes> output{};
  // Entries of strings, prefix and suffix from this one on are all 0.
  size_t dirty = 4097;
};
extern DecoderWork GifWork;

// Runs the code loop over the image data and plots into `screen`, which the caller has filled
// with the background. Stops at the end code, at the end of the file, when the cursor has left
// the screen for good, or on a string that the table cannot hold.
void DecodeImage(const Header& header, const ByteSource& source, Screen& screen);
// The same over a whole file in memory.
void DecodeImage(const Header& header, std::span<const uint8_t> file, Screen& screen);

// The whole decoder on a file in memory: header, background fill, image.
Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask);

}  // namespace gif
}  // namespace app
