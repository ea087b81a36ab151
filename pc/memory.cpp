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
  WriteOut(linear, out.size());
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
  WriteOut(linear, in.size());
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < in.size()) {
    size_t run = std::min<size_t>(in.size() - done, kMemorySize - at);
    std::memcpy(bytes_.get() + at, in.data() + done, run);
    done += run;
    at = 0;
  }
}

void Memory::FillBytes(uint32_t linear, size_t count, uint8_t value) {
  WriteOut(linear, count);
  size_t done = 0;
  uint32_t at = linear & (kMemorySize - 1);
  while (done < count) {
    size_t run = std::min<size_t>(count - done, kMemorySize - at);
    std::memset(bytes_.get() + at, value, run);
    done += run;
    at = 0;
  }
}

void Memory::FillWordsAsWritten(uint32_t linear, size_t words, uint16_t value) {
  WriteOut(linear, 2 * words);
  uint32_t at = linear & (kMemorySize - 1);
  const uint8_t low = Low(value), high = High(value);
  while (words > 0) {
    size_t run = std::min<size_t>(words, (kMemorySize - at) / 2);
    if (run == 0) {
      // A word split by the top: its high byte lands at address 0.
      bytes_[at] = low;
      bytes_[0] = high;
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

void Memory::Fill(uint32_t linear, size_t count, uint8_t value) {
  linear &= kMemorySize - 1;
  uint32_t first = 0, end = 0;
  if (!WholePages(linear, count, first, end)) return FillBytes(linear, count, value);
  FillBytes(linear, first - linear, value);
  FillBytes(end, linear + count - end, value);
  Note(first, end, value, value);
}

void Memory::FillWords(uint32_t linear, size_t words, uint16_t value) {
  linear &= kMemorySize - 1;
  uint32_t first = 0, end = 0;
  if (!WholePages(linear, 2 * words, first, end)) return FillWordsAsWritten(linear, words, value);
  // The words before the first whole page and from the one reaching past the last on (a word
  // may straddle a page's edge: its byte inside a whole page is the one noted there).
  const size_t head = (first - linear + 1) / 2, tail = (end - linear) / 2;
  FillWordsAsWritten(linear, head, value);
  FillWordsAsWritten(linear + static_cast<uint32_t>(2 * tail), words - tail, value);
  const uint8_t low = Low(value), high = High(value);
  Note(first, end, linear & 1 ? high : low, linear & 1 ? low : high);
}

std::span<uint8_t> Memory::Span(uint32_t linear, size_t count) {
  linear &= kMemorySize - 1;
  count = std::min<size_t>(count, kMemorySize - linear);
  WriteOut(linear, count);
  return {bytes_.get() + linear, count};
}

std::span<const uint8_t> Memory::Span(uint32_t linear, size_t count) const {
  linear &= kMemorySize - 1;
  count = std::min<size_t>(count, kMemorySize - linear);
  WriteOut(linear, count);
  return {bytes_.get() + linear, count};
}

void Memory::WriteOut(uint32_t page) const {
  const auto& noted = pattern_[page];
  uint8_t* bytes = bytes_.get() + (page << kPageBits);
  if (noted[0] == noted[1]) {
    std::memset(bytes, noted[0], size_t{1} << kPageBits);
  } else {
    for (size_t i = 0; i < (size_t{1} << kPageBits); i += 2) {
      bytes[i] = noted[0];
      bytes[i + 1] = noted[1];
    }
  }
  pending_[page] = false;
}

void Memory::WriteOut(uint32_t linear, size_t count) const {
  if (pending_.none() || count == 0) return;
  if (count >= kMemorySize) return WriteOutAll();
  const uint32_t first = (linear & (kMemorySize - 1)) >> kPageBits;
  const auto last = static_cast<uint32_t>(((linear + count - 1) & (kMemorySize - 1)) >> kPageBits);
  for (uint32_t page = first;; page = (page + 1) % kPages) {
    if (pending_[page]) WriteOut(page);
    if (page == last) break;
  }
}

void Memory::WriteOutAll() const {
  if (pending_.none()) return;
  for (uint32_t page = 0; page < kPages; ++page) {
    if (pending_[page]) WriteOut(page);
  }
}

bool Memory::WholePages(uint32_t linear, size_t count, uint32_t& first, uint32_t& end) {
  // (A range that wraps at 1 MiB is filled as written.)
  if (count > kMemorySize - linear) return false;
  const uint32_t pageSize = 1u << kPageBits;
  first = (linear + pageSize - 1) & ~(pageSize - 1);
  end = static_cast<uint32_t>((linear + count) & ~static_cast<size_t>(pageSize - 1));
  return first < end;
}

void Memory::Note(uint32_t first, uint32_t end, uint8_t even, uint8_t odd) {
  for (uint32_t page = first >> kPageBits; page < end >> kPageBits; ++page) {
    pending_[page] = true;
    pattern_[page] = {even, odd};
  }
}

}  // namespace pc
