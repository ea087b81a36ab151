// Block copies in and out of the 1 MiB address space.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

void Memory::ReadBlock(uint32_t linear, std::span<uint8_t> out) const {
  // Copy in runs up to the top of memory; a block that crosses 1 MiB continues at address 0.
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < out.size()) {
    size_t run = std::min<size_t>(out.size() - done, kMemorySize - at);
    std::memcpy(out.data() + done, bytes_.get() + at, run);
    done += run;
    at = 0;
  }
}

void Memory::WriteBlock(uint32_t linear, std::span<const uint8_t> in) {
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < in.size()) {
    size_t run = std::min<size_t>(in.size() - done, kMemorySize - at);
    std::memcpy(bytes_.get() + at, in.data() + done, run);
    done += run;
    at = 0;
  }
}

void Memory::Fill(uint32_t linear, size_t count, uint8_t value) {
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < count) {
    size_t run = std::min<size_t>(count - done, kMemorySize - at);
    std::memset(bytes_.get() + at, value, run);
    done += run;
    at = 0;
  }
}

void Memory::FillWords(uint32_t linear, size_t words, uint16_t value) {
  uint32_t at = linear & (kMemorySize - 1);
  const uint8_t low = Low(value), high = High(value);
  while (words > 0) {
    size_t run = std::min<size_t>(words, (kMemorySize - at) / 2);
    if (run == 0) {
      // A word split by the top: its high byte lands at address 0.
      Write16(at, value);
      at = 1;
      --words;
      continue;
    }
    uint8_t* bytes = bytes_.get() + at;
    for (size_t i = 0; i < run; ++i) {
      bytes[2 * i] = low;
      bytes[2 * i + 1] = high;
    }
    words -= run;
    at = static_cast<uint32_t>((at + 2 * run) & (kMemorySize - 1));
  }
}

}  // namespace pc
