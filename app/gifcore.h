// The GIF decoder's machine-free core: the program's stored constants, the decoder's constant
// tables, and the whole decoder over a file in memory (header checks in gifheader.h, the LZW
// code loop in giflzw.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app/gifheader.h"
#include "app/giflzw.h"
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

// The driver's step before decoding: builds the program's own constant tables,
// Pipeline.decoderTables (state.h).
void BuildDecoderTables();

namespace gif {

// BitValue computed, the other three read from the stored constants in order.
void BuildDecoderTables(DecoderTables& tables);

// The whole decoder on a file in memory: header, background fill, image, with the caller's
// tables and work state.
Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask, const DecoderTables& tables, DecoderWork& work);
// The same with tables and work state of its own, made for this one call.
Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask);

}  // namespace gif
}  // namespace app
