/*
 * Low-passes two channels in place: SetCutoff derives coefficients that Process applies to each
 * channel's two state values, which carry over between calls so consecutive blocks join smoothly.
 */
#include "platform/sound/StateVariableLowPass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::sound {

void StateVariableLowPass::SetCutoff(float hz, float q, float sampleRate) {
  // The upper clamp keeps the tangent below its pole at half the sample rate: at 48000 Hz the
  // limit is 23520 Hz.
  const float f = std::clamp(hz, 10.0f, 0.49f * sampleRate);
  const float g = std::tan(std::numbers::pi_v<float> * f / sampleRate);
  const float k = 1.0f / std::max(q, 0.1f);
  a1_ = 1.0f / (1.0f + g * (g + k));
  a2_ = g * a1_;
  a3_ = g * a2_;
}

void StateVariableLowPass::Process(float* left, float* right, int64_t frames) {
  float* channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    float* x = channels[c];
    float ic1 = ic1_[c], ic2 = ic2_[c];
    for (int64_t i = 0; i < frames; ++i) {
      const float v3 = x[i] - ic2;
      const float v1 = a1_ * ic1 + a2_ * v3;
      const float v2 = ic2 + a2_ * ic1 + a3_ * v3;
      ic1 = 2.0f * v1 - ic1;
      ic2 = 2.0f * v2 - ic2;
      x[i] = v2;
    }
    // Denormals would make a silent tail cost a hundred times more.
    ic1_[c] = std::fabs(ic1) < 1e-20f ? 0.0f : ic1;
    ic2_[c] = std::fabs(ic2) < 1e-20f ? 0.0f : ic2;
  }
}

void StateVariableLowPass::Prime(float left, float right) {
  ic1_[0] = ic1_[1] = 0;
  // With ic1 at 0 and ic2 at the input, v3 and v1 come out 0, so v2 is the input itself.
  ic2_[0] = left;
  ic2_[1] = right;
}

void StateVariableLowPass::Reset() {
  ic1_[0] = ic1_[1] = ic2_[0] = ic2_[1] = 0;
}

}  // namespace platform::sound
