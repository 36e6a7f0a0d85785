#include "engine/Random.h"

namespace engine {

float Random::Value() {
  if (!fedValues_.empty()) {
    float v = fedValues_.front();
    fedValues_.pop_front();
    return v;
  }
  // 24 random bits over 2^24 - 1 steps: 0 and 1 are both reachable and every value is exact.
  const uint32_t bits = gen_() >> 8;
  return static_cast<float>(bits) / 16777215.0f;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (!fedInts_.empty()) {
    int v = fedInts_.front();
    fedInts_.pop_front();
    return v;
  }
  if (maxExclusive <= minInclusive) return minInclusive;
  // Our own draw, not std::uniform_int_distribution's: each standard library has its own
  // algorithm (the page's differs from the desktop's), and a replay recorded in one build must
  // play the same in the other. This is the multiply-and-reject draw (Lemire, 2019) on the
  // generator's 32 bits, which is what the desktop's library did, so runs recorded before keep
  // their draws.
  const uint32_t range = static_cast<uint32_t>(maxExclusive) - static_cast<uint32_t>(minInclusive);
  uint64_t product = static_cast<uint64_t>(gen_()) * range;
  auto low = static_cast<uint32_t>(product);
  if (low < range) {
    const uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = static_cast<uint64_t>(gen_()) * range;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<uint32_t>(minInclusive) +
                          static_cast<uint32_t>(product >> 32));
}

}  // namespace engine
