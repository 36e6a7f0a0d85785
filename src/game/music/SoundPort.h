#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sound/SoundTypes.h"

namespace engine {
class SceneObject;
}

// The four music-engine calls the game makes, each on a scene object. The music controller and
// the menus reach the sound engine only through SoundPort::Current(), so a test can put a
// recording fake in its place with SoundPort::Set.
class SoundPort {
 public:
  virtual ~SoundPort() = default;

  // Plays the event; no callbacks. Returns 0 when nothing was posted (unknown name).
  virtual platform::sound::PlayingId PostEvent(std::string_view eventName,
                                               engine::SceneObject& on) = 0;
  // Plays the event; `callback` is called on the main thread for each callback kind in `mask`
  // that the posting reports, with `cookie` handed back in the information.
  virtual platform::sound::PlayingId PostEvent(std::string_view eventName, engine::SceneObject& on,
                                               uint32_t mask,
                                               platform::sound::SoundCallback callback,
                                               platform::sound::Cookie cookie) = 0;
  virtual void SetGameParameter(std::string_view parameter, float value,
                                engine::SceneObject& on) = 0;
  virtual void SetSwitch(std::string_view group, std::string_view state,
                         engine::SceneObject& on) = 0;
  // The sample clock as the game hears it: the newest sample whose callbacks may be delivered
  // now (see SoundEngine::releaseSample). A fake without a clock answers 0.
  virtual int64_t ReleaseSample() const { return 0; }

  // The port in use: a test's fake when one is set, else the platform's sound engine.
  static SoundPort& Current();
  // Not owned; nullptr goes back to the platform's sound engine.
  static void Set(SoundPort* port);
};
