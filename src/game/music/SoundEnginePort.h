#pragma once

#include "game/music/SoundPort.h"

namespace platform::sound {
class SoundEngine;
}

// SoundPort over the platform's sound engine. The engine keeps game parameters and switches
// for the whole sound project, so the object of those two calls is not passed on; posts carry
// the object, whose destruction stops their callbacks.
class SoundEnginePort final : public SoundPort {
 public:
  explicit SoundEnginePort(platform::sound::SoundEngine& engine) : engine_(engine) {}

  platform::sound::PlayingId PostEvent(std::string_view eventName,
                                       engine::SceneObject& on) override;
  platform::sound::PlayingId PostEvent(std::string_view eventName, engine::SceneObject& on,
                                       uint32_t mask, platform::sound::SoundCallback callback,
                                       platform::sound::Cookie cookie) override;
  void SetGameParameter(std::string_view parameter, float value, engine::SceneObject& on) override;
  void SetSwitch(std::string_view group, std::string_view state, engine::SceneObject& on) override;
  int64_t ReleaseSample() const override;

  platform::sound::SoundEngine& engine() const { return engine_; }

 private:
  platform::sound::SoundEngine& engine_;
};
