#include "app/run/GameSession.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "music/SoundEnginePort.h"
#include "music/SoundPort.h"
#include "platform/GameConfig.h"
#include "platform/Services.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/MemorySettingsStore.h"
#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"
#include "platform/sound/WavFileWriter.h"
#include "scenes/Scenes.h"

GameSession::GameSession(const AppOptions& options) : world_(std::make_unique<engine::World>()) {
  world_->random().Seed(options.seed);

  // Progress: the data folder, or memory when there is none (one error line says why).
  dataFolder_ = platform::DataFolder::Prepare(options.dataDir);
  if (!dataFolder_.empty()) {
    settings_ = std::make_unique<platform::FileSettingsStore>(
        platform::DataFolder::SettingsFile(dataFolder_));
    persistent_ = true;
  } else {
    engine::Log::Error("progress will not be saved this run: no usable data folder");
    settings_ = std::make_unique<platform::MemorySettingsStore>();
  }
  platform::Services::SetSettings(settings_.get());

  // Settings that are not progress.
  auto& config = platform::GameConfig::Current();
  config.LoadFile(options.configPath.empty() ? platform::GameConfig::DefaultFile()
                                             : std::filesystem::path(options.configPath));
  if (!options.leaderboardId.empty())
    config.ApplyOverride("leaderboardId=" + options.leaderboardId);

  if (persistent_) {
    leaderboard_ = std::make_unique<platform::LocalLeaderboard>(
        dataFolder_ / platform::LocalLeaderboard::kFileName);
    platform::LeaderboardService::SetClient(leaderboard_.get());
    world_->AddPump(leaderboard_.get());
  }

  // Music: the bank drives the beat clock even when nothing is heard; a damaged bank falls back
  // to a silent copy of its timing.
  sound_ = std::make_unique<platform::sound::SoundEngine>();
  sound_->LoadBank(platform::sound::SoundEngine::DefaultBankPath(),
                   platform::sound::FallbackBank::Json());
  // The synthesizer only where someone listens: the window (unless muted) or a WAV render.
  // Plain headless runs skip it and stay as fast as the CPU allows.
  const bool renderWav = options.headless && !options.renderAudioPath.empty();
  if ((!options.headless && !options.mute) || renderWav) {
    synth_ = std::make_unique<platform::sound::SynthRenderer>();
    if (synth_->Load(options.soundFont))
      sound_->SetRenderer(synth_.get());
    else
      synth_.reset();  // logged by Load: the game runs silent on the beat clock
  }
  if (renderWav) {
    wav_ = std::make_unique<platform::sound::WavFileWriter>();
    if (wav_->Open(options.renderAudioPath))
      sound_->SetFrameSink(wav_.get());
    else
      wav_.reset();
  }
  sound_->AttachTo(*world_);
  soundPort_ = std::make_unique<SoundEnginePort>(*sound_);
  SoundPort::Set(soundPort_.get());

  scenes::RegisterAll(*world_);
}

void GameSession::Start() {
  world_->LoadSceneNow(scenes::kMainMenuScene);
}

GameSession::~GameSession() {
  // The world's objects go first (their destroyed hooks may still save progress), then the
  // services they used.
  sound_->Detach();
  if (leaderboard_) world_->RemovePump(leaderboard_.get());
  world_.reset();
  SoundPort::Set(nullptr);
  soundPort_.reset();
  sound_->SetFrameSink(nullptr);
  sound_->SetRenderer(nullptr);
  wav_.reset();  // closes the file
  synth_.reset();
  sound_.reset();
  platform::LeaderboardService::SetClient(nullptr);
  leaderboard_.reset();
  if (settings_) settings_->Flush();
  platform::Services::SetSettings(nullptr);
}
