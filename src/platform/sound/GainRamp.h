#pragma once

#include <cstdint>

namespace platform::sound {

// A gain that moves to a new value in a straight line over a number of frames instead of
// jumping, so that turning an instrument down or up never clicks. 480 frames (10 ms at
// 48 kHz) turn full volume into silence smoothly yet fast enough to sound immediate.
class GainRamp {
 public:
  GainRamp() = default;
  explicit GainRamp(float value) : value_(value), target_(value) {}

  void Jump(float value) {
    value_ = target_ = value;
    step_ = 0;
    remaining_ = 0;
  }
  // Starts a ramp from the present value; a new target mid-ramp restarts from where it is.
  void SetTarget(float target, int64_t frames);
  // The gain of the next frame.
  float Next() {
    if (remaining_ > 0) {
      value_ += step_;
      if (--remaining_ == 0) value_ = target_;
    }
    return value_;
  }
  void Skip(int64_t frames);

  float value() const { return value_; }
  float target() const { return target_; }
  bool settled() const { return remaining_ == 0; }

 private:
  float value_ = 1.0f;
  float target_ = 1.0f;
  float step_ = 0;
  int64_t remaining_ = 0;
};

}  // namespace platform::sound
