#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/SceneObject.h"

// The small value types shared by the sound bank, the sequencer and the sound engine.
namespace platform::sound {

// Every time figure of the music is a count of sample frames of this clock, held in 64 bits:
// at 48 kHz that lasts six million years, and no float ever carries a position.
inline constexpr int64_t kSampleRate = 48000;

// What a callback reports. The values are bits so that a set of kinds is a mask; the three
// music-sync kinds the game listens to keep the codes the game's tables use (256, 1024, 2048).
enum class CallbackKind : uint32_t {
  Beat = 256,       // a beat of the active region (entry cue up to, not including, the exit cue)
  Bar = 512,        // the first beat of a bar; reported just before that beat's Beat
  Entry = 1024,     // the entry cue of the piece (again at the start of every pass of a loop)
  Exit = 2048,      // the exit cue: the end of the active duration; the tail may still ring
  Finished = 4096,  // the piece is over: its tail has ended, it was stopped, or it was replaced
};

inline constexpr uint32_t Bit(CallbackKind kind) {
  return static_cast<uint32_t>(kind);
}
// The mask the game posts its pieces with: beat + entry + exit = 3328.
inline constexpr uint32_t kMusicSyncMask =
    Bit(CallbackKind::Beat) | Bit(CallbackKind::Entry) | Bit(CallbackKind::Exit);
inline constexpr uint32_t kAllCallbackKinds =
    kMusicSyncMask | Bit(CallbackKind::Bar) | Bit(CallbackKind::Finished);

// Identifies one posting of an event; 0 means "nothing was posted".
using PlayingId = uint32_t;

// The cookie given when an event is posted, handed back unchanged with each of its callbacks.
// Shared so that a callback record can carry it by value without copying the text.
using Cookie = std::shared_ptr<const std::string>;

// The music-sync values of the piece at the moment of a callback.
struct MusicSyncInfo {
  float beatDuration = 0;        // seconds per beat: 60 / tempo
  float barDuration = 0;         // seconds per bar
  int32_t positionMs = 0;        // from the entry cue, whole milliseconds rounded down
  int32_t activeDurationMs = 0;  // from the entry cue to the exit cue, rounded down
  int64_t positionSamples = 0;   // from the entry cue, exact
  int32_t beat = 0;              // beats since the entry cue in this pass (Bar and Beat)
  int32_t bar = 0;               // bars since the entry cue in this pass
  int32_t pass = 0;              // 0 for the first pass; a looping piece counts its passes
  int32_t piece = -1;            // index of the piece in the bank
};

// Everything a callback receives besides its kind, by const reference for the call's duration.
// Copy what you keep: the cookie is a shared pointer, so a copy allocates nothing.
struct CallbackInfo {
  Cookie cookie;
  engine::ObjectHandle owner;  // the object the event was posted on
  PlayingId playingId = 0;
  int64_t sample = 0;  // the sample clock at the cue
  MusicSyncInfo sync;
};

using SoundCallback = std::function<void(CallbackKind kind, const CallbackInfo& info)>;

// One posting that asked for callbacks. Shared between the voices it started and the queued
// callbacks that still refer to it, so it lives exactly as long as something can reach it.
struct EventPosting {
  PlayingId id = 0;
  int event = -1;
  engine::ObjectHandle owner;
  uint32_t mask = 0;
  SoundCallback callback;
  Cookie cookie;
};

}  // namespace platform::sound
