#pragma once

#include <filesystem>
#include <memory>

#include "app/run/AppOptions.h"

namespace engine {
class World;
}
namespace platform {
class SettingsStore;
class LocalLeaderboard;
class OnlineLeaderboard;
namespace ads {
class HouseAdService;
}
namespace sound {
class SoundEngine;
class SynthRenderer;
class WavFileWriter;
}  // namespace sound
}  // namespace platform
class SoundEnginePort;
struct Replay;

// Everything a run of the game needs, set up in one order for the window and the headless
// runner alike: the world, the saved progress, the configuration, the leaderboard, the sound
// engine, the ad service and the scenes. Destroying it flushes the settings and detaches the
// services before the world goes.
//
// Without a usable data folder there is no run: progress that cannot be kept would be lost
// without the player noticing. The data folder then logged one error line naming the folder
// and the fix, the session sets nothing else up (usable() is false, only world() may be
// called) and the executable ends with status 2.
//
// With a replay, the session starts from the replay's state instead and touches no file: the
// progress in memory from the replay, the preferences at their defaults but for those the
// replay names, the configuration's built-in values with the replay's ad behaviour and board,
// and the leaderboard in memory. Headless it makes no sound engine at all (the replay brings
// the music's callbacks); in the window the engine plays the music for the ears only.
class GameSession {
 public:
  explicit GameSession(const AppOptions& options, const Replay* replay = nullptr);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  engine::World& world() { return *world_; }
  // Null for a headless replay (see above).
  platform::sound::SoundEngine* soundEngine() { return sound_.get(); }
  platform::sound::SoundEngine& sound() { return *sound_; }
  platform::SettingsStore& settings() { return *settings_; }
  platform::LocalLeaderboard* leaderboard() { return leaderboard_.get(); }
  // The shared board's client when a service was named, else nullptr.
  platform::OnlineLeaderboard* onlineLeaderboard() { return online_.get(); }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  // False when the data folder cannot be used: nothing but the world was set up.
  bool usable() const { return replaying_ || !dataFolder_.empty(); }
  bool replaying() const { return replaying_; }

  // Loads "MainMenuScene"; does nothing when the session is not usable.
  void Start();

 private:
  void StartFromReplay(const AppOptions& options, const Replay& replay);
  void StartSound(const AppOptions& options);

  std::unique_ptr<engine::World> world_;
  bool replaying_ = false;
  std::filesystem::path dataFolder_;
  std::unique_ptr<platform::SettingsStore> settings_;
  std::unique_ptr<platform::LocalLeaderboard> leaderboard_;
  std::unique_ptr<platform::OnlineLeaderboard> online_;
  std::unique_ptr<platform::ads::HouseAdService> ads_;
  std::unique_ptr<platform::sound::SoundEngine> sound_;
  std::unique_ptr<platform::sound::SynthRenderer> synth_;
  std::unique_ptr<platform::sound::WavFileWriter> wav_;
  std::unique_ptr<SoundEnginePort> soundPort_;
};
