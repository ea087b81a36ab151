// SHA-256, for naming the kept versions by their content.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::history {

class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* bytes, size_t count);
  // The digest in lower-case hexadecimal; the object is spent afterwards.
  std::string Hex();

  // Tests: the portable rounds even where the processor has SHA instructions.
  static void UsePortableRounds(bool on);

 private:
  void Block(const uint8_t* block);
  void PortableBlock(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

}  // namespace host::history
