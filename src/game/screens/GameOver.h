#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "game/state/RunState.h"

namespace engine {
class Animator;
class Image;
class Text;
}  // namespace engine

// The game-over screen of the game scene, which also runs the in-run pause.
//
// At the end of a run (the continue screen's OnGameOver) it reveals its pictures, puts the
// polaroid for the selected skin and the run's grade into "CleanLevel", plays its
// "TriggerGameOver" animation, writes the final score and the coins earned, lets the score record
// a new best, and keeps the game frozen. Restart and MainMenu show at once but take presses only
// after 1.5 real seconds.
//
// Pause: PauseGame freezes the game and shows the pause menu; Resume hides it and plays the
// count-in, and the game moves again only when the count-in ends. Esc or P pause a run whose
// pause button is showing (Esc again resumes), and a run pauses at once when the application
// loses focus, unless it is already paused, counting in, lost or over. On a finished run Esc is
// the MainMenu button (once that takes presses). A phone's back button is Esc.
//
// The global pause flag `ispaused` is written here and kept in RunState (which the life bar and
// the score read): while it is set the life bar does not drain and the score ignores misses. It is
// set together with a time scale of 0 on a loss, at game over and on pause.
class GameOver : public engine::Component {
 public:
  // The polaroid pictures of one shop item, by grade 0, 1 and 2 (sprite ids).
  struct PolaroidSkinArray {
    std::array<std::string, 3> array;
  };

  static engine::Handle<GameOver> gameOverMenu;
  static bool& ispaused;  // RunState::paused

  static bool GetPaused() { return ispaused; }
  static void TogglePause(bool paused) { ispaused = paused; }

  // Scene-set: one entry per selectable item, in item order.
  std::vector<PolaroidSkinArray> polaroids;
  // Scene-set: the pause menu panel, and the labels a question rewrites (RESTART's, MAIN MENU's
  // and the hint under them).
  engine::ObjectHandle pauseMenu;
  engine::Handle<engine::Text> pauseRestartLabel, pauseMenuLabel, pauseHint;
  static constexpr const char* kAskAgain = "TAP AGAIN";
  static constexpr const char* kAskHint = "Tap again to leave: this run is lost";

  // Collected when created: the images of this object and its active descendants, in hierarchy
  // order.
  std::vector<engine::Handle<engine::Image>> children;
  // "Coins Earned".
  engine::ObjectHandle coinsEarned;
  // The animator of this object, with the trigger "TriggerGameOver".
  engine::Handle<engine::Animator> anim;

  static constexpr float kButtonDelay = 1.5f;
  static constexpr const char* kTriggerGameOver = "TriggerGameOver";
  static constexpr const char* kRestart = "Restart";
  static constexpr const char* kMainMenu = "MainMenu";
  static constexpr const char* kCleanLevel = "CleanLevel";
  static constexpr const char* kCoinsEarned = "Coins Earned";
  static constexpr const char* kCoinsText = "CoinsText";
  static constexpr const char* kYourScore = "YourScore";

  void Created() override;
  void Started() override;
  void EveryFrame() override;
  void Destroyed() override;

  void ContinueScreen_OnGameOver(int score);
  void TriggerGameOver(int grade);
  // The sprite for the selected item and `grade`; a missing entry or grade falls back to the
  // first item's picture for the grade (with one warning), then to "".
  std::string getPolaroidSpriteForGrade(int grade);
  engine::Routine EnableButtons(engine::ObjectHandle button);
  void EnableCoinText();

  void Restart();
  void MainMenu();
  // The pause menu's RESTART and MAIN MENU lose the run, so they ask once: the first press
  // turns the button's label into kAskAgain and the hint into kAskHint, the second leaves.
  // Pressing the other one asks about that one instead; resuming forgets the question.
  void PauseRestartPressed();
  void PauseMainMenuPressed();
  void PauseGame();
  void Resume();
  void CountdownExit();

  // The screen is showing a finished run.
  bool gameOverShown() const { return shown_; }
  // The pause menu is up (paused, not yet counting in).
  bool pauseMenuShown() const;

 private:
  void Leave(bool toMenu);
  enum class Asking : uint8_t { None, Restart, Menu };
  void Ask(Asking what);
  Asking asking_ = Asking::None;
  // What the question's labels said before it.
  std::string restartText_, menuText_, hintText_;
  // Esc, P and focus loss, once one of them happened this frame. Out of line, so the frames
  // without any pay no register saves for it.
  __attribute__((noinline)) void HandlePauseKeys(bool esc);
  bool CanPause() const;
  bool MainMenuTakesPresses() const;

  bool shown_ = false;
  bool warnedPolaroid_ = false;
};
