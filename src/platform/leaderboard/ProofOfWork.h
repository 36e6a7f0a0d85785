#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// The price of a new player on the shared boards, agreed by the game and the service (which
// includes this header without linking any of the game, like BoardRules.h).
//
// A player is created once with a nonce such that
//   SHA-256("beatsweep-work\n" + token + "\n" + nonce)
// starts with at least `bits` zero bits. The token binds the work to one player, so work done
// once cannot create two; finding a nonce takes 2^bits hashes on average, checking one takes
// one. Worked: at the service's default of 20 bits a core tries about a million nonces, a
// fraction of a second in an optimised build; a script minting players pays that for each.
namespace proof_of_work {

inline constexpr int kMaxBits = 28;

// SHA-256 of `data` (FIPS 180-4), small and dependency-free.
inline std::array<uint8_t, 32> Sha256(std::string_view data) {
  static constexpr uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  std::string msg(data);
  const uint64_t bitLength = static_cast<uint64_t>(data.size()) * 8;
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bitLength >> (8 * i)) & 0xff);
  for (size_t block = 0; block < msg.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + block + 4 * i);
      w[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<uint8_t, 32> out{};
  for (int i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

// How many leading zero bits the work hash of `nonce` for `token` has.
inline int ZeroBits(std::string_view token, std::string_view nonce) {
  std::string input = "beatsweep-work\n";
  input.append(token).append("\n").append(nonce);
  const std::array<uint8_t, 32> hash = Sha256(input);
  int bits = 0;
  for (const uint8_t byte : hash) {
    if (byte == 0) {
      bits += 8;
      continue;
    }
    for (int b = 7; b >= 0 && !(byte >> b & 1); --b) ++bits;
    break;
  }
  return bits;
}

// Tries the nonces `next`, `next` + 1, ... (decimal digits), at most `count` of them, for one
// worth at least `bits` zero bits; returns it, or "" with `next` moved past the ones tried. A
// search in slices, for a caller without threads (the browser build, a slice a frame).
inline std::string SearchWork(std::string_view token, int bits, uint64_t& next, uint64_t count) {
  if (bits > kMaxBits) bits = kMaxBits;
  for (const uint64_t end = next + count; next < end; ++next) {
    std::string nonce = std::to_string(next);
    if (ZeroBits(token, nonce) >= bits) return nonce;
  }
  return {};
}

// A nonce for `token` worth at least `bits` zero bits (`bits` clamped to kMaxBits). Takes
// 2^bits tries on average; gives up with "" once `*stop` turns true.
inline std::string FindWork(std::string_view token, int bits,
                            const std::atomic<bool>* stop = nullptr) {
  for (uint64_t next = 0;;) {
    if (stop && stop->load(std::memory_order_relaxed)) return {};
    if (std::string nonce = SearchWork(token, bits, next, 1024); !nonce.empty()) return nonce;
  }
}

}  // namespace proof_of_work
