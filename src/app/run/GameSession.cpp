#include "app/run/GameSession.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/run/Replay.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "game/music/SoundEnginePort.h"
#include "game/music/SoundPort.h"
#include "game/screens/OptionsScreen.h"
#include "platform/GameConfig.h"
#include "platform/Services.h"
#include "platform/ads/HouseAdService.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/leaderboard/OnlineLeaderboard.h"
#include "platform/preferences/ConfigFolder.h"
#include "platform/preferences/Preferences.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/MemorySettingsStore.h"
#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"
#include "platform/sound/WavFileWriter.h"
#include "scenes/Scenes.h"

GameSession::GameSession(const AppOptions& options, const Replay* replay)
    : world_(std::make_unique<engine::World>()) {
  // Headless nothing is drawn: the animators leave sprite frames and alpha alone.
  world_->drawn = !options.headless;
  if (replay) {
    StartFromReplay(options, *replay);
    return;
  }
  world_->random().Seed(options.seed);

  // Progress: the data folder, or no run at all (Prepare's one error line says why and how to
  // pick another folder).
  dataFolder_ = platform::DataFolder::Prepare(options.dataDir);
  if (dataFolder_.empty()) return;
  settings_ = std::make_unique<platform::FileSettingsStore>(
      platform::DataFolder::SettingsFile(dataFolder_));
  platform::Services::SetSettings(settings_.get());

  // Preferences (volumes, offsets, keys, display): a hand-editable file in the config folder,
  // never in the progress. An audio offset from an older build's settings moves over once.
  const std::filesystem::path configFolder = platform::ConfigFolder::Prepare(options.configDir);
  platform::Preferences& prefs = platform::Preferences::Current();
  prefs.Load(configFolder.empty() ? std::filesystem::path{}
                                  : platform::ConfigFolder::PreferencesFile(configFolder));
  prefs.MigrateFrom(*settings_);

  // Settings that are not progress.
  auto& config = platform::GameConfig::Current();
  config.LoadFile(options.configPath.empty() ? platform::GameConfig::DefaultFile()
                                             : std::filesystem::path(options.configPath));
  if (!options.leaderboardId.empty())
    config.ApplyOverride("leaderboardId=" + options.leaderboardId);
  if (!options.adGameId.empty()) config.ApplyOverride("adStoreId=" + options.adGameId);
  if (!options.ads.empty()) config.ApplyOverride("adMode=" + options.ads);
  if (!options.socialLink.empty()) config.ApplyOverride("socialLink=" + options.socialLink);
  // "Running in the editor": the menu skips its intro.
  world_->developmentMode = options.noIntro;

  // Our own house videos stand in for an advertising network; `--ads` or the "adMode" setting
  // makes them finish, skip, fail, never be ready or have no content, on purpose.
  platform::ads::HouseAdService::Options adOptions;
  platform::ads::HouseAdService::ParseMode(config.adMode, adOptions.mode);
  adOptions.readySeconds = config.AdReadySeconds();
  ads_ = std::make_unique<platform::ads::HouseAdService>(adOptions);
  ads_->AttachTo(*world_);
  platform::ads::AdServices::Set(ads_.get());

  // The leaderboard: the shared service when one is named (flag or "leaderboardUrl"), else the
  // board in the data folder.
  if (!options.leaderboardUrl.empty())
    config.ApplyOverride("leaderboardUrl=" + options.leaderboardUrl);
  if (!config.leaderboardUrl.empty()) {
    online_ = std::make_unique<platform::OnlineLeaderboard>(config.leaderboardUrl, dataFolder_);
    if (!options.playerName.empty()) online_->identity().SetName(options.playerName);
    OptionsScreen::playerIdentity = &online_->identity();
    platform::LeaderboardService::SetClient(online_.get());
    world_->AddPump(online_.get());
  } else {
    leaderboard_ = std::make_unique<platform::LocalLeaderboard>(
        dataFolder_ / platform::LocalLeaderboard::kFileName, options.playerName);
    platform::LeaderboardService::SetClient(leaderboard_.get());
    world_->AddPump(leaderboard_.get());
  }

  StartSound(options);
  scenes::RegisterAll(*world_);
}

void GameSession::StartFromReplay(const AppOptions& options, const Replay& replay) {
  replaying_ = true;
  world_->random().Seed(replay.seed);
  world_->developmentMode = replay.developmentMode;
  OptionsScreen::forFingers = replay.forFingers;  // before the scenes lay out their buttons
  engine::Camera::SetScreenSize(replay.screenWidth, replay.screenHeight);
  auto memory = std::make_unique<platform::MemorySettingsStore>();
  for (const auto& [key, value] : replay.progress) memory->SetInt(key, value);
  memory->Flush();
  settings_ = std::move(memory);
  platform::Services::SetSettings(settings_.get());

  platform::Preferences& prefs = platform::Preferences::Current();
  prefs.Load({});
  platform::Preferences::Values values = prefs.values();
  values.pauseOnFocusLoss = replay.pauseOnFocusLoss;
  prefs.Apply(values);

  auto& config = platform::GameConfig::Current();
  platform::GameConfig::Reset();
  config.leaderboardId = replay.board;
  config.adMode = replay.adMode;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.17g", replay.adReadySeconds);
  config.adReadySeconds = seconds;

  platform::ads::HouseAdService::Options adOptions;
  platform::ads::HouseAdService::ParseMode(config.adMode, adOptions.mode);
  adOptions.readySeconds = replay.adReadySeconds;
  ads_ = std::make_unique<platform::ads::HouseAdService>(adOptions);
  ads_->AttachTo(*world_);
  platform::ads::AdServices::Set(ads_.get());

  leaderboard_ = std::make_unique<platform::LocalLeaderboard>();
  platform::LeaderboardService::SetClient(leaderboard_.get());
  world_->AddPump(leaderboard_.get());

  // Headless the replay's callbacks are the music; the window plays it for the ears too.
  if (!options.headless) StartSound(options);
  scenes::RegisterAll(*world_);
}

void GameSession::StartSound(const AppOptions& options) {
  const platform::Preferences& prefs = platform::Preferences::Current();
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
  // The player's volumes (or silence while muted) on the buses, before anything plays.
  sound_->SetParameter(platform::Preferences::kMusicParameter, prefs.values().musicParameter());
  sound_->SetParameter(platform::Preferences::kEffectsParameter, prefs.values().effectsParameter());
  soundPort_ = std::make_unique<SoundEnginePort>(*sound_);
  SoundPort::Set(soundPort_.get());
}

void GameSession::Start() {
  if (usable()) world_->LoadSceneNow(scenes::kMainMenuScene);
}

GameSession::~GameSession() {
  if (!usable()) return;  // only the world was made
  // The world's objects go first (their destroyed hooks may still save progress), then the
  // services they used.
  if (sound_) sound_->Detach();
  if (leaderboard_) world_->RemovePump(leaderboard_.get());
  if (online_) world_->RemovePump(online_.get());
  ads_->Detach();
  world_.reset();
  platform::ads::AdServices::Set(nullptr);
  ads_.reset();
  SoundPort::Set(nullptr);
  soundPort_.reset();
  if (sound_) {
    sound_->SetFrameSink(nullptr);
    sound_->SetRenderer(nullptr);
  }
  wav_.reset();  // closes the file
  synth_.reset();
  sound_.reset();
  platform::LeaderboardService::SetClient(nullptr);
  leaderboard_.reset();
  if (online_) {
    // A score earned just before quitting goes out now if the service answers quickly (a
    // headless run ends the moment its last game over is shown); play never waited on it, and
    // whatever is still queued after this short grace is on disk for the next start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!online_->queue().empty() && !online_->offline() &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      online_->Pump(0.01);
    }
  }
  OptionsScreen::playerIdentity = nullptr;
  online_.reset();  // stops its worker; waiting scores are already on disk
  if (settings_) settings_->Flush();
  platform::Services::SetSettings(nullptr);
  platform::Preferences::Current().SaveIfChanged();
}
