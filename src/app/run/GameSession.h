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

// Everything a run of the game needs, set up in one order for the window and the headless
// runner alike: the world, the saved progress, the configuration, the leaderboard, the sound
// engine, the ad service and the scenes. Destroying it flushes the settings and detaches the services before
// the world goes.
class GameSession {
 public:
  explicit GameSession(const AppOptions& options);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  engine::World& world() { return *world_; }
  platform::sound::SoundEngine& sound() { return *sound_; }
  platform::LocalLeaderboard* leaderboard() { return leaderboard_.get(); }
  // The shared board's client when a service was named, else nullptr.
  platform::OnlineLeaderboard* onlineLeaderboard() { return online_.get(); }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  // False when progress cannot be saved this run (no usable data folder): kept in memory.
  bool persistent() const { return persistent_; }

  // Loads "MainMenuScene".
  void Start();

 private:
  std::unique_ptr<engine::World> world_;
  std::filesystem::path dataFolder_;
  std::unique_ptr<platform::SettingsStore> settings_;
  bool persistent_ = false;
  std::unique_ptr<platform::LocalLeaderboard> leaderboard_;
  std::unique_ptr<platform::OnlineLeaderboard> online_;
  std::unique_ptr<platform::ads::HouseAdService> ads_;
  std::unique_ptr<platform::sound::SoundEngine> sound_;
  std::unique_ptr<platform::sound::SynthRenderer> synth_;
  std::unique_ptr<platform::sound::WavFileWriter> wav_;
  std::unique_ptr<SoundEnginePort> soundPort_;
};
