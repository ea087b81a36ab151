// Block copies in and out of the 1 MiB address space.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// Calls each(at, done, run) for the runs of `count` bytes from `linear` up to the top of memory:
// a block that crosses 1 MiB continues at address 0.
template <typename Each>
void ForEachRun(uint32_t linear, size_t count, Each each) {
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < count) {
    const size_t run = std::min<size_t>(count - done, kMemorySize - at);
    each(at, done, run);
    done += run;
    at = 0;
  }
}

}  // namespace

void Memory::ReadBlock(uint32_t linear, std::span<uint8_t> out) const {
  ForEachRun(linear, out.size(), [&](uint32_t at, size_t done, size_t run) {
    std::memcpy(out.data() + done, bytes_.get() + at, run);
  });
}

void Memory::WriteBlock(uint32_t linear, std::span<const uint8_t> in) {
  ForEachRun(linear, in.size(), [&](uint32_t at, size_t done, size_t run) {
    std::memcpy(bytes_.get() + at, in.data() + done, run);
  });
}

void Memory::Fill(uint32_t linear, size_t count, uint8_t value) {
  ForEachRun(linear, count,
             [&](uint32_t at, size_t, size_t run) { std::memset(bytes_.get() + at, value, run); });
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
