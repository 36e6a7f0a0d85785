#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/Enums.h"
#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "game/scoring/ScoreTexts.h"

namespace engine {
class Animator;
}  // namespace engine

// The running score of a run: points, the combo, four judgement counters from which the run's
// grade comes, and the coins the run earns. Every hit the game controller forwards turns into
// points (the kind's worth x the grade's factor x a combo multiplier), raises the combo and
// refills the life bar; a counted miss resets the combo and costs 7 life. What it shows (the
// score, combo and best-score texts, the low-life highlight's fade) is ScoreTexts'; Score tells
// it each change. It shows the stage banner, turns the life bar's
// OnNoHPLeft into OnLost with the grade, and at the end of the run hands out the coins and
// records and submits a new best score.
//
// One per scene (the menu has one too, for its best-score texts); a second live one destroys its
// own object. A new run reloads the scene, so every counter starts again.
class Score : public engine::Component {
 public:
  static engine::Handle<Score> score;
  // Raised on the life bar's OnNoHPLeft with ScoreToGrade(); may come more than once a run
  // (after a continue), each time with the grade of all judgements so far.
  static EventChannel<int> OnLost;

  // Scene-set: holds "Combo" and "Combo Back" as children.
  engine::ObjectHandle topPanel;

  int currentScore = 0;
  int combo = 1;
  // Hits in a row since the last counted miss: what the combo text shows (the combo itself
  // starts at 1 and an EXCELLENT adds 2, so a first hit would read "x3").
  int streak = 0;
  // [0] counted misses, [1] GOOD, [2] GREAT, [3] EXCELLENT hits.
  std::array<int, 4> gradeArray{};
  // Set by AddCoins; the game-over screen shows it.
  int coinsEarned = 0;
  // "Stage Cleared" and its animator, found by SetupStageUI.
  engine::ObjectHandle stageCleared;
  engine::Handle<engine::Animator> stageAnim;
  // "NewHighscoreText", found when created.
  engine::ObjectHandle NewHighscoreText;

  // The intro delay: seconds after the scene load during which points are not added.
  static constexpr float WaitToChangeScore = 2.86f;
  // Life a counted miss costs.
  static constexpr int kMissLife = -7;

  static constexpr const char* kCurrentScore = ScoreTexts::kCurrentScore;
  static constexpr const char* kMaxScore = ScoreTexts::kMaxScore;
  static constexpr const char* kCombo = ScoreTexts::kCombo;
  static constexpr const char* kBackSuffix = ScoreTexts::kBackSuffix;
  static constexpr const char* kNewHighscoreText = "NewHighscoreText";
  static constexpr const char* kStageCleared = "Stage Cleared";
  static constexpr const char* kHighlightObject = ScoreTexts::kHighlightObject;

  void Created() override;
  void Started() override;
  void Destroyed() override;

  // ---- judgements (forwarded by the game controller)
  // points = trunc(factor x (worth x (combo / 100 + 1))) in 32-bit floats, with the combo
  // before the hit: a TABLE hit GREAT at combo 250 gives trunc(0.6 x 37.5 x 3) = 67.
  void Hit(ObjectType obj, InputGrade grade);
  // Ignored while paused. Resets the combo; a SWIPE_UP or SWIPE_DOWN nothing wanted stops
  // there, anything else counts a miss, rewrites the combo texts and costs 7 life.
  void Miss(ObjectType obj, InputType inputType);
  // Dropped during the first 2.86 s after the scene load.
  void AddScore(int points);
  // base x (1 - the spawner's share of the kind): TRASH 10 x (1 - 0.3) = 7 by default.
  float ObjectToScore(ObjectType obj);
  // GOOD 0.3, GREAT 0.6, EXCELLENT 1.0; raises the grade's counter.
  float GradeToScore(InputGrade grade);
  // combo + 1, + 1 more for EXCELLENT.
  void AddToCombo(ObjectType obj, InputGrade grade);
  // The combo texts, and the highlight's fade: alpha (1 - combo / 100) x 0.25, floored at 0,
  // only while the highlight is lit (alpha above 0).
  void UpdateCombo();

  // ---- score texts and best score
  int GetCurrentScore() const { return currentScore; }
  void SetCurrScore(int value);
  // The score texts; a score past the stored best also shows as the best at once (the stored
  // best itself changes only when the run ends).
  void WriteCurrScore();
  void WriteMaxScore();
  // The best-score texts, if the scene has "Max Score".
  void SetupScore();
  // Hides "NewHighscoreText"; on a new best (strictly above the stored one) shows it, rewrites
  // the best-score texts and submits the best score to the leaderboard.
  void UpdateMaxScore();

  // ---- final grade
  // (1 x misses + 2 x GOOD + 3 x GREAT + 4 x EXCELLENT) / all judgements; NaN with none.
  float CalculateGrade();
  // Logs the mean; below 1.5 gives 0, 1.5 to 2.5 gives 1, above 2.5 gives 2. A run with no
  // judgement at all gets 0 (nothing was cleaned).
  int ScoreToGrade();
  // Subscriber of Lifebar_Script::OnNoHPLeft.
  void Lifebar_Script_OnNoHPLeft();

  // ---- coins
  // 0 for a score of 0 or less, else score / 100 + 1: 99 gives 1, 100 gives 2.
  int GradeToCoins();
  // coinsEarned = GradeToCoins(), credited to the wallet.
  void AddCoins();

  // ---- stage banner
  void SetupStageUI();
  // Shows the banner and fires its trigger "Music <musicNumber>".
  void NextStage(int musicNumber);

  // The leaderboard's initialisation-complete notice: unsubscribes and logs "Initialized".
  void Leaderboard_OnInitialised();

 private:
  void WarnOnce(const std::string& what) { texts_.WarnOnce(what); }

  ScoreTexts texts_;
  int leaderboardListener_ = 0;
};
