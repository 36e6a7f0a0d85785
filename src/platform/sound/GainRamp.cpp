/*
 * Starts the straight-line ramp that Next() walks frame by frame, or skips ahead along it.
 */
#include "platform/sound/GainRamp.h"

namespace platform::sound {

void GainRamp::SetTarget(float target, int64_t frames) {
  // Asking again for the same target must not restart the ramp, or repeated calls would keep
  // stretching it.
  if (target == target_ && (remaining_ > 0 || value_ == target)) return;
  target_ = target;
  if (frames <= 0) {
    Jump(target);
    return;
  }
  remaining_ = frames;
  step_ = (target_ - value_) / static_cast<float>(frames);
}

void GainRamp::Skip(int64_t frames) {
  if (frames >= remaining_) {
    value_ = target_;
    remaining_ = 0;
    return;
  }
  value_ += step_ * static_cast<float>(frames);
  remaining_ -= frames;
}

}  // namespace platform::sound
