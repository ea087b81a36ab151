// The GIF decoder's LZW code loop: the image data's codes read from a file handed over in
// pieces, drawn into a 320 x 200 byte screen. The caller owns every table the loop reads and
// writes: the constant tables, built once, and the work state, kept from one decode to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/gifheader.h"

namespace app::gif {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenBytes = 64000;
using Screen = std::array<uint8_t, kScreenBytes>;

// The decoder's constant tables, indexed as named: BitValue 1..8, CodeLimit by code width
// 2..13, PixelMask 1..8, PowerOfTwo 0..14. Unused low elements stay 0; all are 0 until built
// (BuildDecoderTables).
struct DecoderTables {
  std::array<int, 9> BitValue{};
  std::array<int, 14> CodeLimit{};
  std::array<int, 9> PixelMask{};
  std::array<int, 15> PowerOfTwo{};
  bool operator==(const DecoderTables&) const = default;
};

// Hands the decoder the file's bytes from the header's dataStart on, one piece at a time in
// file order; an empty piece is the end of the file. The decoder asks only for as much as it
// needs, and a piece stays valid until the next call.
using ByteSource = std::function<std::span<const uint8_t>()>;

// The decoder's work state. The string table (PrefixTable, SuffixTable: 12-bit prefix codes,
// 8-bit pixels) and OutputStack, which holds 4097 entries, room for the longest string the
// table can describe, so that it never overflows; beside them the image data with its length
// bytes taken out, the pixels decoded since the last clear code (each string the table holds
// is a stretch of them), and where each code's string lies there. Nothing is cleared when it
// is made: a decode clears only what it reads before writing, and only the entries of
// `strings` the decode before it wrote.
struct DecoderWork {
  DecoderWork();
  // Room for 2^17 pixels between clear codes, a pair of zero pixels before them and the
  // strings of a few codes after them, with 16 bytes to spare for copies that run past a
  // string.
  static constexpr size_t kOutputBytes = 258 + (size_t{1} << 17) + 4 * 4096 + 32;
  std::array<uint16_t, 4097> PrefixTable;
  std::array<uint8_t, 4097> SuffixTable;
  std::array<uint8_t, 4097> OutputStack;
  std::array<uint32_t, 4097> strings;
  std::vector<uint8_t> data;
  std::array<uint8_t, kOutputBytes> output;
  // Entries of strings from this one on are all 0.
  size_t dirty = kUnknown;
  static constexpr size_t kUnknown = 4097;  // a fresh work state knows nothing
};

// Runs the code loop over the image data and paints the whole `screen`: the image's pixels and
// the header's background colour around them. Stops at the end code, at the end of the file,
// when the cursor has left the screen for good, or on a string that the table cannot hold.
// The tables must have been built (std::logic_error otherwise).
void DecodeImage(const Header& header, const DecoderTables& tables, const ByteSource& source,
                 Screen& screen, DecoderWork& work);
// The same over a whole file in memory.
void DecodeImage(const Header& header, const DecoderTables& tables, std::span<const uint8_t> file,
                 Screen& screen, DecoderWork& work);

}  // namespace app::gif
