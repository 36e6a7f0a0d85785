#pragma once

#include <cstdint>

#include "platform/sound/SoundTypes.h"

// What the music controller's beat channels carry: one music-engine callback, unchanged.
//
// Listeners read the three segment values through the accessors (they are the music-sync
// values of the piece at the callback's moment):
//   BeatDuration()    seconds per beat (0.5 at 120 beats per minute)
//   CurrentPosition() whole milliseconds since the segment's entry cue
//   ActiveDuration()  whole milliseconds from the entry cue to the exit cue
// A record is a plain value: copying it copies a shared cookie pointer and allocates nothing.
struct MusicData {
  // The cookie given when the piece's event was posted; carried along, never read.
  platform::sound::Cookie inCookie;
  // The engine's code of the callback kind: 256 beat, 1024 segment entry, 2048 segment exit;
  // any other code passes through unchanged.
  platform::sound::CallbackKind inType = platform::sound::CallbackKind::Beat;
  // The callback information; for the three music-sync kinds its `sync` member holds the
  // current segment's values.
  platform::sound::CallbackInfo inInfo;

  float BeatDuration() const { return inInfo.sync.beatDuration; }
  int32_t CurrentPosition() const { return inInfo.sync.positionMs; }
  int32_t ActiveDuration() const { return inInfo.sync.activeDurationMs; }
  uint32_t Code() const { return static_cast<uint32_t>(inType); }
};
