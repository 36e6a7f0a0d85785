#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SceneObject.h"
#include "game/music/SoundPort.h"
#include "platform/sound/SoundTypes.h"

// Records every sound call in order, as one line each, and keeps the callbacks of postings
// that asked for them so a test can play the music engine's part:
//   "post Pause_Songs"                                  plain post
//   "post Music_1 mask 3328 cookie MusicController1"    post with callbacks
//   "param Bass_Volume 100"                             game parameter
//   "switch Song Music_1"                               switch
// Header-only: shared by the music, game and scene tests. Install() it after the fixture's set-up.
class RecordingSoundPort : public SoundPort {
 public:
  struct Posting {
    std::string event;
    uint32_t mask = 0;
    platform::sound::SoundCallback callback;
    platform::sound::Cookie cookie;
    engine::ObjectHandle on;
    platform::sound::PlayingId id = 0;
  };

  // Call after the fixture's process reset (which puts the platform's engine back).
  void Install() { SoundPort::Set(this); }
  ~RecordingSoundPort() override { SoundPort::Set(nullptr); }

  platform::sound::PlayingId PostEvent(std::string_view eventName,
                                       engine::SceneObject& on) override {
    calls.push_back("post " + std::string(eventName));
    objects.emplace_back(&on);
    return ++lastId;
  }
  platform::sound::PlayingId PostEvent(std::string_view eventName, engine::SceneObject& on,
                                       uint32_t mask, platform::sound::SoundCallback callback,
                                       platform::sound::Cookie cookie) override {
    calls.push_back("post " + std::string(eventName) + " mask " + std::to_string(mask) +
                    " cookie " + (cookie ? *cookie : std::string("<none>")));
    objects.emplace_back(&on);
    postings.push_back({std::string(eventName), mask, std::move(callback), std::move(cookie),
                        engine::ObjectHandle(&on), ++lastId});
    return lastId;
  }
  void SetGameParameter(std::string_view parameter, float value, engine::SceneObject& on) override {
    calls.push_back("param " + std::string(parameter) + " " + Number(value));
    objects.emplace_back(&on);
  }
  void SetSwitch(std::string_view group, std::string_view state, engine::SceneObject& on) override {
    calls.push_back("switch " + std::string(group) + " " + std::string(state));
    objects.emplace_back(&on);
  }

  // Plays the engine's part: a callback of `kind` for the latest posting of `event`, with the
  // posting's cookie and the given segment values. Returns false when there is no such
  // posting.
  bool Fire(std::string_view event, uint32_t kind, float beatSeconds = 0.5f, int32_t positionMs = 0,
            int32_t activeMs = 60000) {
    for (auto it = postings.rbegin(); it != postings.rend(); ++it) {
      if (it->event != event) continue;
      platform::sound::CallbackInfo info;
      info.cookie = it->cookie;
      info.owner = it->on;
      info.playingId = it->id;
      info.sync.beatDuration = beatSeconds;
      info.sync.positionMs = positionMs;
      info.sync.activeDurationMs = activeMs;
      it->callback(static_cast<platform::sound::CallbackKind>(kind), info);
      return true;
    }
    return false;
  }

  // The recorded lines that start with `prefix`, in order.
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (std::string_view(c).substr(0, prefix.size()) == prefix) out.push_back(c);
    return out;
  }
  void Clear() {
    calls.clear();
    objects.clear();
  }

  std::vector<std::string> calls;
  std::vector<engine::ObjectHandle> objects;  // the object of each call
  std::vector<Posting> postings;

 private:
  static std::string Number(float v) {
    const int whole = static_cast<int>(v);
    return static_cast<float>(whole) == v ? std::to_string(whole) : std::to_string(v);
  }
  platform::sound::PlayingId lastId = 0;
};
