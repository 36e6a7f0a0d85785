#pragma once

#include <cstdint>
#include <span>

#include "platform/sound/SequencerCue.h"
#include "platform/sound/SoundBank.h"

namespace platform::sound {

// Turns the sequencer's timeline into sound (a synthesizer and mixer). It sees exactly the
// timeline the callbacks come from: every cue, notes included, in clock order, and between
// cues the spans to fill. The sound engine calls it on the thread that advances the clock (the
// audio thread when a device drives it, with no lock held): it must not call back into the
// engine, and must not allocate or block there.
class SoundRenderer {
 public:
  virtual ~SoundRenderer() = default;
  // When attached and whenever the bank changes (main thread, never while a device runs);
  // null when no bank is loaded.
  virtual void SetBank(const SoundBank* bank) = 0;
  // A cue: Started, Paused, Resumed, Finished tell a voice's state; Note starts a note of
  // `lengthSamples`; Entry, Bar, Beat, Exit are there for effects that follow the music.
  virtual void OnCue(const SequencerCue& cue) = 0;
  // Adds `frames` frames starting at clock sample `firstSample` into `out` (interleaved stereo
  // floats, already holding silence or other sound). `parameters` are the game parameters in the
  // bank's order. `out` is null when no output takes the sound (the null output): keep time only.
  virtual void Render(int64_t firstSample, int64_t frames, float* out,
                      std::span<const float> parameters) = 0;
  // How many frames after its cue's sample a sound comes out: the sound of clock sample s is in
  // the output at s + latencyFrames(). Outputs add it to their own latency.
  virtual int64_t latencyFrames() const { return 0; }
};

}  // namespace platform::sound
