#pragma once

#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/World.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/music/RecordingSoundPort.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameLoader.h"
#include "game/run/GameManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "support/EngineFixture.h"

// A run of the game flow with the real controller, spawner, cleaning area, score and life bar
// in a bare "SampleScene" (no lanes, pools or texts), and a recording fake in place of the sound
// engine, so a test plays the music engine's part: entries, beats and exits when it wants them.
//
// The run starts the way the game starts one: the menu scene's loader makes the controller,
// ChangeScene("SampleScene") loads the game scene and 0.1 s of real time later StartGame runs.
class GameFlowFixture : public EngineFixture {
 protected:
  // 6 units of lane: the near-end figures of the tests assume it.
  static constexpr float kLaneLength = 6.0f;

  void SetUp() override {
    EngineFixture::SetUp();
    sound.Install();
    world().RegisterScene("MainMenuScene", [this](engine::World& w) { BuildLoader(w); });
    world().RegisterScene("SampleScene", [this](engine::World& w) { BuildGameScene(w); });
  }

  // The scene's tutorialRounds value, read by the template.
  int sceneTutorialRounds = 2;
  std::vector<std::string> musicNames{"Song_Tutorial", "Song_1", "Song_2", "Song_3"};

  void BuildLoader(engine::World& w) {
    auto* loader = w.CreateObject("GameLoader")->AddComponent<GameLoader>();
    loader->gameManager = engine::Template{"GameManager", [this](engine::SceneObject& o) {
                                             o.AddComponent<GameManager>()->tutorialRounds =
                                                 sceneTutorialRounds;
                                           }};
  }

  void BuildGameScene(engine::World& w) {
    BuildLoader(w);
    auto* mc = w.CreateObject("MusicController")->AddComponent<MusicController>();
    mc->musicsNames = musicNames;
    w.CreateObject("TutorialIndicator");
    w.CreateObject("PauseButton");
    w.CreateObject("CleaningArea")->AddComponent<CleaningArea>();
    w.CreateObject("ObstacleManager")->AddComponent<ObstacleManager>();
    w.CreateObject("Score")->AddComponent<Score>();
    w.CreateObject("Lifebar")->AddComponent<Lifebar_Script>();
  }

  // Menu, then the game scene, then StartGame; stops just before the intro's end.
  void EnterRun() {
    world().LoadSceneNow("MainMenuScene");
    Step();
    gm()->ChangeScene("SampleScene");
    StepSeconds(0.12);
    spawner()->laneLength = kLaneLength;
  }
  // The first piece is posted 2.86 s after StartGame.
  void PlayIntro() { StepSeconds(GameManager::kIntroDelay + 0.05); }

  GameManager* gm() { return static_instance::Get(GameManager::gameManager); }
  MusicController* music() { return static_instance::Get(MusicController::musicController); }
  ObstacleManager* spawner() { return static_instance::Get(ObstacleManager::obstacleManager); }
  Score* score() { return static_instance::Get(Score::score); }

  bool Spawning() { return spawner()->IsTimerRunning("SpawnObstacle"); }
  bool TutorialSpawning() { return spawner()->IsTimerRunning("SpawnTutorialObstacle"); }

  // The event of the current piece, as the controller posts it.
  std::string CurrentPiece() {
    return music()->musicsNames.at(static_cast<size_t>(music()->currentMusic));
  }
  void Entry() { sound.Fire(CurrentPiece(), MusicController::kEntry); }
  void Beat(float beatSeconds, int positionMs, int activeMs) {
    sound.Fire(CurrentPiece(), MusicController::kBeat, beatSeconds, positionMs, activeMs);
  }
  void Exit() { sound.Fire(CurrentPiece(), MusicController::kExit); }

  // The latest post of a piece ("post Song_1 mask 3328 cookie MusicController1"), or "".
  std::string LastPost() {
    auto posts = sound.Calls("post Song");
    return posts.empty() ? "" : posts.back();
  }

  // A whole piece: entry, a first beat, exit, then the 10 s stage clear up to the next piece.
  void PlayPieceAndClear() {
    Entry();
    Beat(0.5f, 0, 60000);
    Exit();
    StepSeconds(GameManager::kStageClearStopDelay + GameManager::kStageClearPhaseDelay +
                GameManager::kStageClearPlayDelay + 0.05);
  }

  RecordingSoundPort sound;
};
