// The decoder's constant tables and the whole decoder over a file in memory.
#include "app/gifcore.h"

#include <memory>

namespace app::gif {

// Fills the tables the LZW loop indexes by code width and pixel depth, then chains header check
// and image decoding over them. They must be filled first: DecodeImage throws unless PowerOfTwo[0]
// is 1.
void BuildDecoderTables(DecoderTables& tables) {
  for (int i = 1; i <= 8; ++i) tables.BitValue[i] = 1 << (i - 1);
  size_t next = 0;
  // One cursor runs through all three loops, so their order and bounds must match kStoredValues:
  // CodeLimit[2] gets 4, PixelMask[1] gets 1, and it stops at 35.
  for (int width = 2; width <= 13; ++width) tables.CodeLimit[width] = kStoredValues[next++];
  for (int i = 1; i <= 8; ++i) tables.PixelMask[i] = kStoredValues[next++];
  for (int i = 0; i <= 14; ++i) tables.PowerOfTwo[i] = kStoredValues[next++];
}

Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask, const DecoderTables& tables, DecoderWork& work) {
  Verdict verdict = ParseHeader(file, header, ask);
  // The screen is still untouched here, but the header may be partly filled.
  if (verdict != Verdict::Ok) return verdict;
  DecodeImage(header, tables, file, screen, work);
  return Verdict::Ok;
}

Verdict DecodeBytes(std::span<const uint8_t> file, Header& header, Screen& screen,
                    const VersionQuestion& ask) {
  DecoderTables tables;
  BuildDecoderTables(tables);
  // On the heap because its output buffer alone exceeds 128 KB.
  const auto work = std::make_unique<DecoderWork>();
  return DecodeBytes(file, header, screen, ask, tables, *work);
}

}  // namespace app::gif
