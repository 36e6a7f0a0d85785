#include "ScoreCap.h"

#include <cmath>
#include <limits>

namespace lbserver {

int64_t MaxScore(double seconds, double beatsPerMinute) {
  if (!(seconds >= 0) || !(beatsPerMinute > 0)) return 0;
  const double beats = std::floor(seconds * beatsPerMinute / 60.0) + 1.0;
  // A score is an int in the game; any cap beyond that refuses nothing.
  constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
  if (beats > 1e7) return kIntMax;
  const auto n = static_cast<int64_t>(beats);
  const int64_t q = n / 50;
  const int64_t r = n % 50;
  const int64_t cap = 50 * (n + 50 * q * (q - 1) / 2 + r * q);
  return cap > kIntMax ? kIntMax : cap;
}

}  // namespace lbserver
