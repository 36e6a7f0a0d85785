/*
 * Passes each SoundPort call straight to the engine held by reference, which must therefore
 * outlive this port. It keeps no state of its own, so what a post, parameter or switch does is
 * decided by the engine alone.
 */
#include "game/music/SoundEnginePort.h"

#include <string>
#include <utility>

#include "engine/SceneObject.h"
#include "platform/sound/SoundEngine.h"

platform::sound::PlayingId SoundEnginePort::PostEvent(std::string_view eventName,
                                                      engine::SceneObject& on) {
  return engine_.Post(eventName, engine::ObjectHandle(&on));
}

// A null cookie is replaced by an empty string, so the engine is always given a cookie that can be
// dereferenced. Callback and cookie are taken by value and moved on, which spares a second copy of
// each.
platform::sound::PlayingId SoundEnginePort::PostEvent(std::string_view eventName,
                                                      engine::SceneObject& on, uint32_t mask,
                                                      platform::sound::SoundCallback callback,
                                                      platform::sound::Cookie cookie) {
  // The cookie is shared as it is, not copied: a posting during play allocates no string.
  if (!cookie) cookie = std::make_shared<const std::string>();
  return engine_.Post(eventName, engine::ObjectHandle(&on), mask, std::move(callback),
                      std::move(cookie));
}

void SoundEnginePort::SetGameParameter(std::string_view parameter, float value,
                                       engine::SceneObject& /*on*/) {
  engine_.SetParameter(parameter, value);
}

void SoundEnginePort::SetSwitch(std::string_view group, std::string_view state,
                                engine::SceneObject& /*on*/) {
  engine_.SetSwitch(group, state);
}

int64_t SoundEnginePort::ReleaseSample() const {
  return engine_.releaseSample();
}
