// SHA-256, for naming the kept versions by their content.
#pragma once

#include <nettle/sha2.h>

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

 private:
  sha256_ctx context_;
};

}  // namespace host::history
