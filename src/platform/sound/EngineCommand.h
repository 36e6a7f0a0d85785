#pragma once

#include <cstdint>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// One change the game asks of the music's timeline, passed from the main thread to whoever
// advances the clock. Plain data: a command is copied into a fixed ring, never allocated.
struct EngineCommand {
  enum class Kind : uint8_t {
    BeginPost,  // `slot` is taken by a post (callback kinds `mask`) until its EndPost and
                // the end of every voice it started
    Play,       // start `piece` as `id`; its callbacks go to `slot` (-1: none)
    EndPost,    // the post of `slot` has sent all its actions
    PauseBus,   // `index` is the bus
    ResumeBus,
    StopBus,
    StopBusWithEndings,  // as StopBus; each piece stopped while it sounded starts its ending
    SetParameter,        // `index` is the parameter, `value` its clamped value
  };
  Kind kind = Kind::Play;
  int32_t index = -1;  // piece, bus or parameter
  int32_t slot = -1;
  PlayingId id = 0;
  uint32_t mask = 0;
  float value = 0;
};

}  // namespace platform::sound
