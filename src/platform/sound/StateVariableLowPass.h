#pragma once

#include <cstdint>

namespace platform::sound {

// A stereo two-pole low-pass filter in the trapezoidal state-variable form, which stays stable
// and quiet while its cutoff moves every few samples: the power-up sweep changes it 1500 times
// a second.
class StateVariableLowPass {
 public:
  // `hz` is clamped below the Nyquist frequency; `q` 0.707 is flat, higher rings at the cutoff.
  void SetCutoff(float hz, float q, float sampleRate);
  // Filters both channels in place.
  void Process(float* left, float* right, int64_t frames);
  void Reset();
  // Sets the state a steady input of (left, right) would have left, so that switching the
  // filter in mid-signal does not step: its first output equals its input.
  void Prime(float left, float right);

 private:
  float a1_ = 1, a2_ = 0, a3_ = 0;
  float ic1_[2] = {0, 0};
  float ic2_[2] = {0, 0};
};

}  // namespace platform::sound
