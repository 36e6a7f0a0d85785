#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "game/music/MusicData.h"
#include "game/state/BestScore.h"
#include "game/state/RunState.h"
#include "game/state/RunTiming.h"

namespace engine {
class AnimatorController;
}

// The game controller: the one component that outlives scene loads and drives a run. On entry
// into "SampleScene" it picks the starting phase from the saved progress, starts the first piece
// after the 2.86 s intro, turns the music's entry, beat and exit events into spawner commands,
// runs the stage-clear sequence between pieces, climbs the phase ladder, forwards hits and
// misses to the score, shows and hides the pause button and carries the scene changes. It also
// holds the best score and the player skin, which other classes read.
//
// Made from a template by GameLoader; a second live controller destroys its own object.
class GameManager : public engine::Component {
 public:
  // ---- process-wide (reset only by ProcessState, as at a new process start)
  static engine::Handle<GameManager> gameManager;
  // Set by the main menu the first time it is made, so its intro plays once per launch.
  static bool started;
  // The player skin chosen in the shop; empty until set or first read through GetSkin.
  static std::shared_ptr<const engine::AnimatorController>& animatorController;  // RunState
  // The best score; loaded from "MaxScore" when the controller is created.
  static int& maxScore;  // BestScore::maxScore
  // The application resource "PlayerSkin", the skin GetSkin falls back on; set by the scenes.
  static std::function<std::shared_ptr<const engine::AnimatorController>()>&
      playerSkinResource;  // RunState

  // ---- instance fields, in the order the run uses them
  Phase currentPhase = Phase::TUTORIAL;
  // Lane-speed divisor: 16 TUTORIAL, 8 NOOB and EASY, 4 INTERMEDIATE, 2 HARD, 1 ETERNALLOOP.
  int speedReducer = 8;
  // Scene-set: complete passes over the tutorial kinds still asked for, counting the current.
  int tutorialRounds = 2;
  // Tutorial kind -> cleared in the current pass. Absent outside the tutorial.
  std::optional<std::map<ObjectType, bool>> tutorialObstaclesCompleted;
  // "TutorialIndicator".
  engine::ObjectHandle tutorial;
  // True while no piece is played for score (intro, stage clear, first tutorial pass): misses
  // are not forwarded and the life bar does not drain. Kept in RunState for the life bar.
  bool& betweenMusics = RunState::betweenMusics;
  // Raised by every segment entry, cleared by the next beat (which starts spawning).
  bool firstBeat = false;
  // World units per second, from the first beat of the current piece. Kept in RunState for the
  // sofa and the player.
  float& obstaclesSpeed = RunState::obstaclesSpeed;
  // "PauseButton".
  engine::ObjectHandle pauseButton;

  // Seconds of the intro before the first piece, of the stage-clear steps, and of the grace
  // before misses count again.
  static constexpr float kIntroDelay = RunTiming::kIntroDelay;
  static constexpr float kStageClearStopDelay = RunTiming::kStageClearStopDelay;
  static constexpr float kStageClearPhaseDelay = RunTiming::kStageClearPhaseDelay;
  static constexpr float kStageClearPlayDelay = RunTiming::kStageClearPlayDelay;
  static constexpr float kEndCountdown = 3.8f;
  static constexpr float kSetupDelayReal = 0.1f;

  void Created() override;
  void Started() override;
  void Destroyed() override;

  void StartGame();
  void MusicEntry();
  void MusicBeat(const MusicData& data);
  void MusicExit();
  void NextPhase();

  void CleaningArea_OnHit(ObjectType obj, InputGrade grade);
  void CleaningArea_OnMiss(ObjectType obj, InputType inputType);
  void TutorialCleaningArea_OnHit(ObjectType obj, InputGrade grade);
  void TutorialCleaningArea_OnMiss(ObjectType obj, InputType inputType);
  // Subscriber of Score::OnLost; the argument (the run's grade) is not read.
  void Death(int value);

  void ContinueFromDeath();
  void Restart();
  void MainMenu();
  void QuitGame();
  void ChangeScene(std::string_view sceneName);
  // true shows the pause button, false hides it.
  void TogglePauseButton(bool isPaused);
  // Removes exactly the three music subscriptions; StartGame adds them again.
  void UnsubscribeEvents();

  Phase GetCurrentPhase() const { return currentPhase; }
  bool GetBetweenMusics() const { return betweenMusics; }
  float GetObstaclesSpeed() const { return obstaclesSpeed; }

  // ---- best score (key "MaxScore", flushed at every save)
  static int GetMaxScore();
  static void SetMaxScore(int value);
  // False, writing nothing, unless `score` is strictly above the best; otherwise saves it.
  static bool UpdateMaxScore(int score);
  static void SaveMaxScorePersistent();
  static void LoadMaxScorePersistent();

  // ---- player skin
  static void ChangeSkin(std::shared_ptr<const engine::AnimatorController> controller);
  // Loads the resource "PlayerSkin" when no skin was set.
  static std::shared_ptr<const engine::AnimatorController> GetSkin();

  // ---- progress flags (written without a flush; true only for a stored 1)
  void SetSettingsTutorial();
  bool GetSettingsTutorial() const;
  void SetSettingsSkipBeatPhase();
  bool GetSettingsSkipBeatPhase() const;
  void SetMusicUnlocked(int index);
  bool GetMusicUnlocked(int index) const;
  void SetModeUnlocked(std::string_view mode);
  bool GetModeUnlocked(std::string_view mode) const;

  // ---- timed routines. They run on the controller, so the one ChangeScene starts goes on across
  // the load; ChangeScene ends those of the run being left.
  engine::Routine WaitAndSetup();
  engine::Routine IntroWaitAndPlay();
  engine::Routine ClearStageWaitAndNext();
  engine::Routine WaitEndCountdown();

 private:
  void FillTutorialTable();
  void RemoveTutorialSubscriptions();

  bool clearingStage_ = false;  // a ClearStageWaitAndNext is under way
};
