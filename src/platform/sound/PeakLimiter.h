#pragma once

#include <cstdint>

namespace platform::sound {

// The last stage of the mix: a stereo-linked peak limiter with an instant attack, so no sample
// ever leaves louder than the threshold, whatever the stems add up to. The bank is levelled so
// that it catches only rare pile-ups (0.1 to 1 % of a song's frames, see docs/sound.md); its
// release lets the gain recover over a tenth of a second, too slowly to pump audibly on a kick.
class PeakLimiter {
 public:
  PeakLimiter(float threshold, float releaseSeconds, float sampleRate);
  // In place. Returns how many frames had their gain lowered.
  int64_t Process(float* left, float* right, int64_t frames);
  float threshold() const { return threshold_; }
  void Reset() { envelope_ = 0; }

 private:
  float threshold_;
  float release_;  // envelope decay per frame
  float envelope_ = 0;
};

}  // namespace platform::sound
