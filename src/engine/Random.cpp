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
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(gen_);
}

}  // namespace engine
