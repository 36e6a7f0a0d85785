/*
 * Turns both channels down by one shared gain, taken from an envelope that jumps to each new peak,
 * decays frame by frame and carries over between blocks.
 */
#include "platform/sound/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

// After releaseSeconds of silence the envelope has fallen to 1/e of its value, about 37%.
PeakLimiter::PeakLimiter(float threshold, float releaseSeconds, float sampleRate)
    : threshold_(threshold), release_(std::exp(-1.0f / (releaseSeconds * sampleRate))) {}

int64_t PeakLimiter::Process(float* left, float* right, int64_t frames) {
  int64_t limited = 0;
  float env = envelope_;
  for (int64_t i = 0; i < frames; ++i) {
    const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
    // The envelope is never below this frame's peak, so peak * threshold / env <= threshold.
    env = std::max(peak, env * release_);
    if (env > threshold_) {
      const float gain = threshold_ / env;
      left[i] *= gain;
      right[i] *= gain;
      ++limited;
    }
  }
  // Dropping tiny values to zero keeps a long silence from decaying through slow denormal floats.
  envelope_ = env < 1e-20f ? 0.0f : env;
  return limited;
}

}  // namespace platform::sound
