#pragma once

#include <cstdint>

namespace platform::sound {

// Where StemMixer takes each stem's sound from: the synthesizer's channels on the desktop
// (SynthChannels), stems rendered ahead of time in the browser (StemPlayback). An owner is one
// mixer stem (its index in the mixer). All calls come from the rendering thread; none may
// allocate or block.
class OwnedSound {
 public:
  virtual ~OwnedSound() = default;
  // How many sources `owner` has sounding (or about to sound); 0 once it is silent for good,
  // which lets the mixer free the stem.
  virtual int channelsOf(int owner) const = 0;
  // Adds `owner`'s sound for mix times mix0 .. mix0 + frames into `left` and `right`.
  virtual void AddOwned(int owner, int64_t mix0, int64_t frames, float* left,
                        float* right) const = 0;
  // Cuts every sound of `owner` at once (after the mixer faded it out).
  virtual void Silence(int owner) = 0;
};

}  // namespace platform::sound
