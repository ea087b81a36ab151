// SHA-256 by the Nettle library, which uses the processor's SHA instructions where it has them.
#include "host/history/sha256.h"

#include <nettle/base16.h>

#include <array>

namespace host::history {

Sha256::Sha256() {
  sha256_init(&context_);
}

void Sha256::Add(const uint8_t* bytes, size_t count) {
  sha256_update(&context_, count, bytes);
}

std::string Sha256::Hex() {
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&context_, digest.size(), digest.data());
  std::string hex(BASE16_ENCODE_LENGTH(digest.size()), '\0');
  base16_encode_update(hex.data(), digest.size(), digest.data());
  return hex;
}

}  // namespace host::history
