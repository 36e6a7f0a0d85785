#pragma once

#include <cstdint>
#include <deque>
#include <random>

namespace engine {

// The engine's random generator. Seedable; a test can queue the exact draws it wants, which are
// used before the generator is asked again.
class Random {
 public:
  explicit Random(uint32_t seed = 12345u) : gen_(seed) {}

  void Seed(uint32_t seed) { gen_.seed(seed); }
  // Uniform float over [0, 1], both ends possible.
  float Value();
  // Uniform integer over [minInclusive, maxExclusive); maxExclusive <= minInclusive gives min.
  int Range(int minInclusive, int maxExclusive);

  void FeedValues(std::initializer_list<float> values) {
    fedValues_.insert(fedValues_.end(), values);
  }
  void FeedInts(std::initializer_list<int> values) { fedInts_.insert(fedInts_.end(), values); }
  void ClearFed() {
    fedValues_.clear();
    fedInts_.clear();
  }

 private:
  std::mt19937 gen_;
  std::deque<float> fedValues_;
  std::deque<int> fedInts_;
};

}  // namespace engine
