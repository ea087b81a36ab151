// Fuzz target for the GIF decoder core: any bytes, decoded onto a 320 x 200 screen.
#include <cstddef>
#include <cstdint>
#include <memory>

// The core is compiled into this target so that the fuzzer's coverage instrumentation sees
// it; the library's own copy is then never linked in.
#include "app/gifcore.cpp"  // NOLINT(bugprone-suspicious-include)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto screen = std::make_unique<app::gif::Screen>();
  app::gif::Header header;
  // Going on past the version question reaches the rest of the decoder for any signature.
  app::gif::DecodeBytes({data, size}, header, *screen, [](const std::string&) { return true; });
  return 0;
}
