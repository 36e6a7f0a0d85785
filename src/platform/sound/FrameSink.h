#pragma once

#include <cstdint>

namespace platform::sound {

// Takes the mix a run renders on the null output's clock (the main thread), e.g. a WAV file.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // `count` interleaved stereo frames. `soundSample` is the clock sample whose sound the first
  // frame carries: the clock at the block's start minus the renderer's latency, so a sink that
  // keeps frame n for sample n lines the sound up with the callbacks' samples.
  virtual void Write(int64_t soundSample, const float* frames, int64_t count) = 0;
};

}  // namespace platform::sound
