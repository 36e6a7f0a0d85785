/*
 * Keeps the game's single access point to the sound engine in one slot, to which Current() and
 * Set() both forward. The slot is given a factory for a port that plays nothing, so callers need
 * no check for a missing engine.
 */
#include "game/music/SoundPort.h"

#include <memory>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/ServiceSlot.h"

namespace {

// Stands in until the platform's sound engine is wired: plays nothing (the slot says so once).
class SilentPort final : public SoundPort {
 public:
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&) override {
    // 0 means nothing was posted, the same answer as for an unknown event name.
    return 0;
  }
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&, uint32_t,
                                       platform::sound::SoundCallback,
                                       platform::sound::Cookie) override {
    // The callback is dropped, so code waiting for one gets none from this port.
    return 0;
  }
  void SetGameParameter(std::string_view, float, engine::SceneObject&) override {}
  void SetSwitch(std::string_view, std::string_view, engine::SceneObject&) override {}
};

platform::ServiceSlot<SoundPort> g_slot{
    engine::LogTopic{"sound"}, "no sound engine is set up, so the music stays silent this run",
    []() -> std::unique_ptr<SoundPort> { return std::make_unique<SilentPort>(); }};

// Exists for its initializer, which registers the reset at static initialization; g_slot is
// declared above it and so is constructed first.
[[maybe_unused]] const int kReset = ProcessState::Register([] { g_slot.Reset(); });

}  // namespace

SoundPort& SoundPort::Current() {
  return g_slot.Current();
}

void SoundPort::Set(SoundPort* port) {
  g_slot.Set(port);
}
