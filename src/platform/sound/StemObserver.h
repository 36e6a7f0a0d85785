#pragma once

#include <cstdint>

namespace platform::sound {

// One stretch of one stem's sound, after the stem's gain and before the bus effects.
struct StemAudio {
  int32_t piece = -1;  // in the bank
  int32_t stem = -1;   // in the piece
  int32_t voice = -1;  // the sequencer voice that played it (-1 once the voice has moved on)
  // The clock sample whose sound the first frame carries (already net of the renderer's
  // latency), so it compares directly with the samples of the callbacks.
  int64_t soundSample = 0;
  int64_t frames = 0;
  const float* left = nullptr;
  const float* right = nullptr;
};

// Sees each stem's sound as it is mixed: meters, tools, tests. Called on the rendering thread
// for every stem with sound in flight (a stem with none is silent and not reported); it must
// be as quick as the renderer and must not keep the pointers.
class StemObserver {
 public:
  virtual ~StemObserver() = default;
  virtual void OnStemAudio(const StemAudio& audio) = 0;
};

}  // namespace platform::sound
