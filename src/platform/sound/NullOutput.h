#pragma once

#include <cstdint>

namespace platform::sound {

// The output of a run with no audio device (headless runs, tests): it plays nothing and moves
// the music's clock by the frame's real time, so the music keeps pace with the frame clock and
// every run is repeatable to the sample.
//
// Each frame owes realDelta * 48000 frames; the fraction of a frame left over is carried to the
// next call, so no time is lost or gained over any number of frames: 60 frames of 1/60 s give
// 800 frames each, 144 frames of 1/144 s give 333, 333, 334, ... and 48000 in all.
class NullOutput {
 public:
  // The whole sample frames owed for `realDelta` more seconds. Negative or NaN counts as 0.
  int64_t FramesFor(double realDelta);
  void Reset() { remainder_ = 0; }
  double remainder() const { return remainder_; }

 private:
  double remainder_ = 0;  // a fraction of one frame, in [0, 1)
};

}  // namespace platform::sound
