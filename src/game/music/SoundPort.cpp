#include "game/music/SoundPort.h"

#include "common/ProcessState.h"
#include "engine/Log.h"

namespace {
constexpr engine::LogTopic kLog{"sound"};

// Stands in until the platform's sound engine is wired: plays nothing, says so once.
class SilentPort final : public SoundPort {
 public:
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&) override {
    WarnOnce();
    return 0;
  }
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&, uint32_t,
                                       platform::sound::SoundCallback,
                                       platform::sound::Cookie) override {
    WarnOnce();
    return 0;
  }
  void SetGameParameter(std::string_view, float, engine::SceneObject&) override { WarnOnce(); }
  void SetSwitch(std::string_view, std::string_view, engine::SceneObject&) override { WarnOnce(); }

  bool warned = false;

 private:
  void WarnOnce() {
    if (warned) return;
    warned = true;
    kLog.Warning("no sound engine is set up, so the music stays silent this run");
  }
};

SoundPort* g_port = nullptr;
SilentPort g_silent;

[[maybe_unused]] const int kReset = ProcessState::Register([] {
  g_port = nullptr;
  g_silent.warned = false;
});

}  // namespace

SoundPort& SoundPort::Current() {
  return g_port ? *g_port : g_silent;
}

void SoundPort::Set(SoundPort* port) {
  g_port = port;
}
