#pragma once

#include <cstdint>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// A callback waiting for the main thread. It names its posting by the slot the main thread
// keeps it in, so the producer (possibly the audio thread) never touches a shared pointer: no
// reference count is changed and nothing is freed on that thread.
struct QueuedCallback {
  int64_t sample = 0;
  CallbackKind kind = CallbackKind::Beat;
  MusicSyncInfo sync;
  int32_t slot = -1;
  // Not a callback: the producer is done with `slot`, and every callback of it came before.
  bool releasesSlot = false;
};

}  // namespace platform::sound
