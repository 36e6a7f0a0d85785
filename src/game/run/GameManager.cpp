#include "game/run/GameManager.h"

#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "game/state/RunState.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

namespace {
constexpr engine::LogTopic kLog{"game"};
}  // namespace

engine::Handle<GameManager> GameManager::gameManager;
bool GameManager::started = false;
std::shared_ptr<const engine::AnimatorController>& GameManager::animatorController =
    RunState::playerSkin;
int& GameManager::maxScore = BestScore::maxScore;
std::function<std::shared_ptr<const engine::AnimatorController>()>&
    GameManager::playerSkinResource = RunState::playerSkinResource;

namespace {

[[maybe_unused]] const int kReset = ProcessState::Register([] {
  GameManager::gameManager.reset();
  GameManager::started = false;
  GameManager::animatorController.reset();
  GameManager::playerSkinResource = nullptr;
  RunState::betweenMusics = false;
  RunState::obstaclesSpeed = 0.0f;
});

// Settings-store keys.
constexpr const char* kTutorialDoneKey = "TutorialDone";
constexpr const char* kSkipBeatDoneKey = "SkipBeatDone";
constexpr const char* kMusicKeyPrefix = "Music";
constexpr const char* kModeKeyPrefix = "Mode:";

// Scene names and objects.
constexpr const char* kGameScene = "SampleScene";
constexpr const char* kMainMenuScene = "MainMenuScene";
constexpr const char* kTutorialIndicator = "TutorialIndicator";
constexpr const char* kPauseButton = "PauseButton";

// Milliseconds of segment left per second of lane travel below which spawning stops: spawning
// ends once less than 0.4 of an obstacle's travel time is left before the exit cue.
constexpr float kNearEndFactor = 400.0f;

platform::SettingsStore& Store() {
  return platform::Services::Settings();
}

bool IsSet(std::string_view key) {
  return Store().GetInt(key, 0) == 1;
}

MusicController* Music() {
  return static_instance::Get(MusicController::musicController);
}
ObstacleManager* Spawner() {
  return static_instance::Get(ObstacleManager::obstacleManager);
}
Score* CurrentScore() {
  return static_instance::Get(Score::score);
}

void Missing(const char* what, const char* fix) {
  kLog.Warning(std::string("GameManager finds no ") + what + " in the scene; " + fix);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void GameManager::Created() {
  static_instance::Claim(gameManager, this);
  // Both the instance and a newcomer that just removed itself do this; for the newcomer it is
  // harmless, its object goes at the end of the frame.
  world().Persist(&object());
  LoadMaxScorePersistent();
}

void GameManager::Started() {
  // A scene without a score skips this; a score writes its best-score texts when it is made too.
  if (Score* s = CurrentScore()) s->SetupScore();
  RunState::canContinue = true;
  CleaningArea::OnMiss.Subscribe(this, &GameManager::CleaningArea_OnMiss);
  CleaningArea::OnHit.Subscribe(this, &GameManager::CleaningArea_OnHit);
  Score::OnLost.Subscribe(this, &GameManager::Death);
}

void GameManager::Destroyed() {
  CleaningArea::OnHit.Unsubscribe(this, &GameManager::CleaningArea_OnHit);
  CleaningArea::OnHit.Unsubscribe(this, &GameManager::TutorialCleaningArea_OnHit);
  CleaningArea::OnMiss.Unsubscribe(this, &GameManager::CleaningArea_OnMiss);
  CleaningArea::OnMiss.Unsubscribe(this, &GameManager::TutorialCleaningArea_OnMiss);
  UnsubscribeEvents();
  Score::OnLost.Unsubscribe(this, &GameManager::Death);
  // The run state's copies of this controller's values read as without a controller again.
  if (gameManager.get() == this) {
    betweenMusics = false;
    obstaclesSpeed = 0.0f;
  }
}

// ---------------------------------------------------------------- scenes

void GameManager::ChangeScene(std::string_view sceneName) {
  if (world().HasScene(sceneName)) {
    // The timed steps of the run being left end with it. The controller outlives the scene, so
    // a stage clear paused and left through the menu would otherwise resume once the time
    // scale is back to 1 and step the next run's phase early.
    StopAllRoutines();
    clearingStage_ = false;
  }
  world().LoadScene(sceneName);
  if (sceneName == kGameScene) StartRoutine(WaitAndSetup());
}

engine::Routine GameManager::WaitAndSetup() {
  // Real time: the new scene is built at the end of this frame, and StartGame finds its objects.
  co_await engine::WaitRealSeconds{kSetupDelayReal};
  StartGame();
}

void GameManager::Restart() {
  world().time().timeScale = 1.0f;
  UnsubscribeEvents();
  if (GameManager* gm = static_instance::Get(gameManager)) gm->ChangeScene(kGameScene);
}

void GameManager::MainMenu() {
  world().time().timeScale = 1.0f;
  UnsubscribeEvents();
  if (GameManager* gm = static_instance::Get(gameManager)) gm->ChangeScene(kMainMenuScene);
}

void GameManager::QuitGame() {
  world().Quit();
}

void GameManager::UnsubscribeEvents() {
  MusicController::onEntry.Unsubscribe(this, &GameManager::MusicEntry);
  MusicController::onBeat.Unsubscribe(this, &GameManager::MusicBeat);
  MusicController::onExit.Unsubscribe(this, &GameManager::MusicExit);
}

void GameManager::TogglePauseButton(bool isPaused) {
  if (engine::SceneObject* button = pauseButton.get()) button->SetActive(isPaused);
}

void GameManager::ContinueFromDeath() {
  if (Lifebar_Script* life = static_instance::Get(Lifebar_Script::lifebar_script))
    life->resetLife();
}

// ---------------------------------------------------------------- a run

void GameManager::StartGame() {
  // Exactly one of each: a run entered twice without Restart or MainMenu in between must not
  // hear every beat twice.
  UnsubscribeEvents();
  MusicController::onEntry.Subscribe(this, &GameManager::MusicEntry);
  MusicController::onBeat.Subscribe(this, &GameManager::MusicBeat);
  MusicController::onExit.Subscribe(this, &GameManager::MusicExit);

  ObstacleManager* spawner = Spawner();
  if (GetSettingsTutorial()) {
    const bool skipBeatDone = GetSettingsSkipBeatPhase();
    if (engine::SceneObject* indicator = world().Find(kTutorialIndicator))
      indicator->SetActive(false);
    currentPhase = skipBeatDone ? Phase::EASY : Phase::NOOB;
    if (spawner)
      spawner->BeatSkip(!skipBeatDone);
    else
      Missing("ObstacleManager", "add the spawner to SampleScene");
    speedReducer = 8;
  } else {
    engine::SceneObject* indicator = world().Find(kTutorialIndicator);
    tutorial = indicator;
    if (indicator) indicator->SetActive(false);
    currentPhase = Phase::TUTORIAL;
    RemoveTutorialSubscriptions();
    CleaningArea::OnMiss.Subscribe(this, &GameManager::TutorialCleaningArea_OnMiss);
    CleaningArea::OnHit.Subscribe(this, &GameManager::TutorialCleaningArea_OnHit);
    FillTutorialTable();
    speedReducer = 16;
  }

  if (Score* s = CurrentScore())
    s->SetupStageUI();
  else
    Missing("Score", "add the score to SampleScene");
  engine::SceneObject* button = world().Find(kPauseButton);
  pauseButton = button;
  if (button) button->SetActive(false);
  StartRoutine(IntroWaitAndPlay());
}

engine::Routine GameManager::IntroWaitAndPlay() {
  betweenMusics = true;
  co_await engine::WaitSeconds{kIntroDelay};
  if (MusicController* music = Music())
    music->StartMusic(currentPhase);
  else
    Missing("MusicController", "add the music controller to SampleScene");
  // The tutorial clears betweenMusics itself after its first pass. Its 80 s can be paused
  // like any run: the pause button shows as soon as its piece plays.
  if (currentPhase != Phase::TUTORIAL)
    StartRoutine(WaitEndCountdown());
  else
    TogglePauseButton(true);
}

engine::Routine GameManager::WaitEndCountdown() {
  co_await engine::WaitSeconds{kEndCountdown};
  betweenMusics = false;
  TogglePauseButton(true);
}

void GameManager::MusicEntry() {
  firstBeat = true;
}

void GameManager::MusicBeat(const MusicData& data) {
  const float b = data.BeatDuration();
  ObstacleManager* spawner = Spawner();
  if (firstBeat) {
    if (!spawner) {
      Missing("ObstacleManager", "add the spawner to SampleScene");
      firstBeat = false;
      return;
    }
    obstaclesSpeed = spawner->SetLaneSpeed(b, speedReducer);
    if (CleaningArea* area = static_instance::Get(CleaningArea::current))
      area->updateGradeSpeed(obstaclesSpeed);
    firstBeat = false;
    if (currentPhase == Phase::TUTORIAL)
      spawner->InvokeTutorialSpawning(b);
    else
      spawner->InvokeSpawning(b);
    return;
  }
  if (!spawner) return;
  // Near-end test, in float as the lanes are: travel seconds * 400 + position > active duration.
  // 6 units of lane at 3 units/s is 2 s of travel, so 800 ms; in a 60000 ms segment a beat at
  // 59200 ms keeps spawning (800 + 59200 = 60000 is not above) and any later beat stops it.
  const float p = static_cast<float>(data.CurrentPosition());
  const float a = static_cast<float>(data.ActiveDuration());
  const float lane = spawner->GetLaneLength();
  if (lane / obstaclesSpeed * kNearEndFactor + p > a) spawner->CancelSpawning();
}

void GameManager::MusicExit() {
  if (ObstacleManager* spawner = Spawner()) {
    if (currentPhase == Phase::TUTORIAL)
      spawner->CancelTutorialSpawning();
    else
      spawner->CancelSpawning();
  }
  StartRoutine(ClearStageWaitAndNext());
}

engine::Routine GameManager::ClearStageWaitAndNext() {
  // One sequence at a time: a tutorial whose last pass was cleared just before the piece's exit
  // cue would otherwise climb two phases and skip a piece.
  if (clearingStage_) co_return;
  clearingStage_ = true;
  betweenMusics = true;
  co_await engine::WaitSeconds{kStageClearStopDelay};
  if (MusicController* music = Music()) music->StopMusic();
  co_await engine::WaitSeconds{kStageClearPhaseDelay};
  NextPhase();
  co_await engine::WaitSeconds{kStageClearPlayDelay};
  if (MusicController* music = Music()) music->PlayMusic();
  clearingStage_ = false;
  StartRoutine(WaitEndCountdown());
}

void GameManager::NextPhase() {
  MusicController* music = Music();
  if (!music) {
    Missing("MusicController", "add the music controller to SampleScene");
    return;
  }
  // The index of the piece that has just ended, before it advances.
  const int index = music->GetCurrentMusicIndex();
  ObstacleManager* spawner = Spawner();
  switch (currentPhase) {
    case Phase::TUTORIAL:
      currentPhase = Phase::NOOB;
      speedReducer = 8;
      if (spawner) spawner->BeatSkip(true);
      SetSettingsTutorial();
      RemoveTutorialSubscriptions();
      tutorialObstaclesCompleted.reset();
      break;
    case Phase::NOOB:
      if (index == 1) {
        currentPhase = Phase::EASY;
        speedReducer = 8;
        if (spawner) spawner->BeatSkip(false);
        SetSettingsSkipBeatPhase();
      }
      break;
    case Phase::EASY:
      if (index == 3) {
        currentPhase = Phase::INTERMEDIATE;
        speedReducer = 4;
      }
      break;
    case Phase::INTERMEDIATE:
      if (index == 3) {
        currentPhase = Phase::HARD;
        speedReducer = 2;
      }
      break;
    case Phase::HARD:
      if (index == 3) {
        currentPhase = Phase::ETERNALLOOP;
        speedReducer = 1;
      }
      break;
    case Phase::ETERNALLOOP:
      break;
  }
  music->NextMusic(false);
  if (Score* s = CurrentScore()) s->NextStage(music->GetCurrentMusicIndex());
}

// ---------------------------------------------------------------- hits, misses, loss

void GameManager::CleaningArea_OnHit(ObjectType obj, InputGrade grade) {
  if (Score* s = CurrentScore()) s->Hit(obj, grade);
}

void GameManager::CleaningArea_OnMiss(ObjectType obj, InputType inputType) {
  if (betweenMusics) return;
  if (Score* s = CurrentScore()) s->Miss(obj, inputType);
}

void GameManager::Death(int /*value*/) {
  if (currentPhase != Phase::TUTORIAL) return;
  tutorialRounds = 2;
  tutorialObstaclesCompleted.emplace();
  RemoveTutorialSubscriptions();
}

// ---------------------------------------------------------------- tutorial

void GameManager::FillTutorialTable() {
  tutorialObstaclesCompleted.emplace();
  for (ObjectType kind :
       {ObjectType::TRASH, ObjectType::DRUNK, ObjectType::SOFA, ObjectType::TABLE})
    (*tutorialObstaclesCompleted)[kind] = false;
}

void GameManager::RemoveTutorialSubscriptions() {
  CleaningArea::OnMiss.Unsubscribe(this, &GameManager::TutorialCleaningArea_OnMiss);
  CleaningArea::OnHit.Unsubscribe(this, &GameManager::TutorialCleaningArea_OnHit);
}

void GameManager::TutorialCleaningArea_OnHit(ObjectType obj, InputGrade /*grade*/) {
  if (!tutorialObstaclesCompleted) tutorialObstaclesCompleted.emplace();
  (*tutorialObstaclesCompleted)[obj] = true;
  bool allDone = true;
  for (const auto& [kind, done] : *tutorialObstaclesCompleted) allDone = allDone && done;

  if (tutorialRounds == 1 && allDone) {
    StartRoutine(ClearStageWaitAndNext());
  } else {
    if (allDone) {
      FillTutorialTable();
      betweenMusics = false;
      --tutorialRounds;
    }
    if (ObstacleManager* spawner = Spawner()) spawner->SetNextTutorialSpawn(true);
  }
  if (engine::SceneObject* indicator = tutorial.get()) indicator->SetActive(false);
}

void GameManager::TutorialCleaningArea_OnMiss(ObjectType obj, InputType /*inputType*/) {
  if (obj == ObjectType::NONE) return;
  if (!tutorialObstaclesCompleted) tutorialObstaclesCompleted.emplace();
  (*tutorialObstaclesCompleted)[obj] = false;
  if (ObstacleManager* spawner = Spawner()) spawner->SetNextTutorialSpawn(true);
  if (engine::SceneObject* indicator = tutorial.get()) indicator->SetActive(false);
}

// ---------------------------------------------------------------- best score

int GameManager::GetMaxScore() {
  return BestScore::Get();
}

void GameManager::SetMaxScore(int value) {
  BestScore::Set(value);
}

bool GameManager::UpdateMaxScore(int score) {
  return BestScore::Update(score);
}

void GameManager::SaveMaxScorePersistent() {
  BestScore::Save();
}

void GameManager::LoadMaxScorePersistent() {
  BestScore::Load();
}

// ---------------------------------------------------------------- skin

void GameManager::ChangeSkin(std::shared_ptr<const engine::AnimatorController> controller) {
  animatorController = std::move(controller);
}

std::shared_ptr<const engine::AnimatorController> GameManager::GetSkin() {
  return RunState::GetPlayerSkin();
}

// ---------------------------------------------------------------- progress flags

void GameManager::SetSettingsTutorial() {
  Store().SetInt(kTutorialDoneKey, 1);
}
bool GameManager::GetSettingsTutorial() const {
  return IsSet(kTutorialDoneKey);
}
void GameManager::SetSettingsSkipBeatPhase() {
  Store().SetInt(kSkipBeatDoneKey, 1);
}
bool GameManager::GetSettingsSkipBeatPhase() const {
  return IsSet(kSkipBeatDoneKey);
}

void GameManager::SetMusicUnlocked(int index) {
  Store().SetInt(kMusicKeyPrefix + std::to_string(index), 1);
}
bool GameManager::GetMusicUnlocked(int index) const {
  return IsSet(kMusicKeyPrefix + std::to_string(index));
}

void GameManager::SetModeUnlocked(std::string_view mode) {
  Store().SetInt(std::string(kModeKeyPrefix) + std::string(mode), 1);
}
bool GameManager::GetModeUnlocked(std::string_view mode) const {
  return IsSet(std::string(kModeKeyPrefix) + std::string(mode));
}
