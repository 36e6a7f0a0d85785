/*
 * Derives a player's public id by hashing the token, and checks the form of ids that callers send.
 */
#include "PlayerId.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lbserver {

std::string PlayerIdOf(std::string_view token) {
  const std::string input = "beatsweep-player\n" + std::string(token);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // Each digest byte gives two digits, high half first, so 8 of the 32 bytes fill the id: 0xa7
  // becomes "a7".
  for (size_t i = 0; i < kPlayerIdLength / 2; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 15];
  }
  return id;
}

bool IsPlayerId(std::string_view id) {
  if (id.size() != kPlayerIdLength) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace lbserver
