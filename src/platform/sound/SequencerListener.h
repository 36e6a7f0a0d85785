#pragma once

#include <cstdint>

#include "platform/sound/SequencerCue.h"

namespace platform::sound {

// What the sequencer tells as its clock runs. Calls come in clock order: the cues of a sample,
// then the span of sound up to the next cue. A listener must not call back into the sequencer.
class SequencerListener {
 public:
  virtual ~SequencerListener() = default;
  virtual void OnCue(const SequencerCue& cue) = 0;
  // `frames` sample frames from clock sample `firstSample` hold no cue: render them as they are.
  virtual void OnSpan(int64_t firstSample, int64_t frames) = 0;
};

}  // namespace platform::sound
