// Fuzz target for the GIF decoder core: any bytes, decoded onto a 320 x 200 screen, whole and
// in pieces as a file is read, with one work state kept from input to input as a caller keeps
// it; both must give the screen the bit-by-bit reference decoder gives. (The fuzz build
// instruments every layer, the decoder's files among them.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/gifcore.h"
#include "tests/app/gif_literal.h"

namespace {

void Differs(const char* how) {
  std::fprintf(stderr, "the decoder's screen differs from the reference (%s)\n", how);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto screen = std::make_unique<app::gif::Screen>();
  static const auto want = std::make_unique<app::gif::Screen>();
  static const auto work = std::make_unique<app::gif::DecoderWork>();
  static const app::gif::DecoderTables tables = [] {
    app::gif::DecoderTables t;
    app::gif::BuildDecoderTables(t);
    return t;
  }();
  const testgif::Bytes file(data, data + size);
  app::gif::Header h;
  // Going on past the version question reaches the rest of the decoder for any signature.
  if (app::gif::DecodeBytes(
          file, h, *screen, [](const std::string&) { return true; }, tables, *work) !=
      app::gif::Verdict::Ok) {
    return 0;
  }
  want->fill(static_cast<uint8_t>(h.background));
  testgif::LiteralDecoder(file, h.dataStart, h.firstBlockLength, *want)
      .Run(h.bitsPerPixel, h.minCodeSize, h.left, h.top, h.width);
  if (*screen != *want) Differs("whole file");

  // Pieces of 1 to 300 bytes, their lengths drawn from the file's size.
  screen->fill(static_cast<uint8_t>(h.background));
  size_t at = std::min(h.dataStart, file.size());
  uint32_t state = static_cast<uint32_t>(size);
  app::gif::DecodeImage(
      h, tables,
      [&]() -> std::span<const uint8_t> {
        state = state * 1103515245 + 12345;
        const size_t n = std::min<size_t>(1 + (state >> 16) % 300, file.size() - at);
        at += n;
        return std::span<const uint8_t>(file).subspan(at - n, n);
      },
      *screen, *work);
  if (*screen != *want) Differs("in pieces");
  return 0;
}
