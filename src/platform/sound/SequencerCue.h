#pragma once

#include <cstdint>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// One moment of the sequencer's timeline. The music-sync kinds share their values with
// CallbackKind; the others only concern a renderer.
enum class CueKind : uint32_t {
  Beat = Bit(CallbackKind::Beat),
  Bar = Bit(CallbackKind::Bar),
  Entry = Bit(CallbackKind::Entry),
  Exit = Bit(CallbackKind::Exit),
  Finished = Bit(CallbackKind::Finished),  // the voice is free again (ended, stopped, replaced)
  Started = 1u << 16,                      // a voice began a piece at its start
  Paused = 1u << 17,                       // the voice holds where it is
  Resumed = 1u << 18,                      // the voice goes on from where it was held
  Note = 1u << 19,                         // a stem's note starts (only when notes are asked for)
};

inline constexpr bool IsCallbackKind(CueKind kind) {
  return (static_cast<uint32_t>(kind) & kAllCallbackKinds) != 0;
}

struct SequencerCue {
  int64_t sample = 0;  // the sequencer clock at the cue
  CueKind kind = CueKind::Beat;
  int32_t voice = -1;  // 0..SoundBank::kMaxVoices-1
  PlayingId playingId = 0;
  int32_t piece = -1;
  int64_t position = 0;  // samples from the piece's start
  int32_t beat = 0;      // beats since the entry cue in this pass
  int32_t bar = 0;
  int32_t pass = 0;
  bool stopped = false;  // Finished: cut short rather than played out
  // Note only.
  int32_t stem = -1;
  uint8_t key = 0;
  uint8_t velocity = 0;
  int64_t lengthSamples = 0;
};

}  // namespace platform::sound
