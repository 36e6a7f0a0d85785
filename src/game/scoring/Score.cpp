#include "game/scoring/Score.h"

#include <charconv>
#include <cmath>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Text.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/state/BestScore.h"
#include "game/state/CurrencyTracker.h"
#include "game/state/RunState.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardClient.h"
#include "platform/leaderboard/LeaderboardService.h"

namespace {
constexpr engine::LogTopic kLog{"scoring"};
// The leaderboard service's notice that it is ready, as a player reading the log knows it.
constexpr engine::LogTopic kLeaderboardLog{"leaderboard"};
}  // namespace

engine::Handle<Score> Score::score;
EventChannel<int> Score::OnLost;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] { Score::score.reset(); });
// The leaderboard client and the configuration the score reads are process-wide too: a new
// process has neither set (and the stand-in board, with its one warning, is made afresh).
[[maybe_unused]] const int kResetServices = ProcessState::Register([] {
  platform::LeaderboardService::Reset();
  platform::GameConfig::Reset();
});

// The spawner's shares as it ships, by pool index (trash, drunk, liquid, sofa, table); used
// only when no spawner is in the scene.
constexpr float kDefaultShares[5] = {0.3f, 0.25f, 0.0f, 0.2f, 0.25f};

// Shortest text that reads back as the same float: 2.5, 1, 2.3333333; NaN for no judgements.
std::string FloatText(float v) {
  if (std::isnan(v)) return "NaN";
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void Score::Created() {
  if (!static_instance::Claim(score, this)) return;
  if (world().FindIncludingInactive(kMaxScore)) WriteMaxScore();
  NewHighscoreText = world().FindIncludingInactive(kNewHighscoreText);
}

void Score::Started() {
  // The notice is only logged; nothing in the game waits for it.
  platform::LeaderboardClient& board = platform::LeaderboardService::Client();
  leaderboardListener_ = board.AddInitialisedListener([self = engine::Handle<Score>(this)] {
    if (Score* s = self.get(); s && !s->destroyed()) s->Leaderboard_OnInitialised();
  });
  board.Initialise({.cloudSaving = false, .autoSignIn = true, .autoCloudLoad = true});
  Lifebar_Script::OnNoHPLeft.Subscribe(this, &Score::Lifebar_Script_OnNoHPLeft);
}

void Score::Destroyed() {
  Lifebar_Script::OnNoHPLeft.Unsubscribe(this, &Score::Lifebar_Script_OnNoHPLeft);
  if (leaderboardListener_ != 0) {
    platform::LeaderboardService::Client().RemoveInitialisedListener(leaderboardListener_);
    leaderboardListener_ = 0;
  }
}

void Score::Leaderboard_OnInitialised() {
  platform::LeaderboardService::Client().RemoveInitialisedListener(leaderboardListener_);
  leaderboardListener_ = 0;
  kLeaderboardLog.Warning("Initialized");
}

// ---------------------------------------------------------------- judgements

void Score::Hit(ObjectType obj, InputGrade grade) {
  const float worth = ObjectToScore(obj);
  const float factor = GradeToScore(grade);
  // The combo before this hit: 0..99 single, 100..199 double, ...
  const int multiplier = combo / 100 + 1;
  const float points = factor * (worth * static_cast<float>(multiplier));
  AddScore(static_cast<int>(points));  // truncated toward zero
  AddToCombo(obj, grade);
  ++streak;
  UpdateCombo();
  Lifebar_Script::ReceiveGradeEvent(combo);
}

void Score::Miss(ObjectType /*obj*/, InputType inputType) {
  if (RunState::GetPaused()) return;
  combo = 0;
  streak = 0;
  // A swipe up or down that nothing wanted only breaks the combo; its text keeps the old value
  // until the next rewrite.
  if (inputType == InputType::SWIPE_UP || inputType == InputType::SWIPE_DOWN) return;
  gradeArray[0] += 1;
  UpdateCombo();
  Lifebar_Script::ReceiveGradeEvent(kMissLife);
}

void Score::AddScore(int points) {
  if (static_cast<float>(world().time().timeSinceSceneLoad) < WaitToChangeScore) return;
  currentScore += points;
  WriteCurrScore();
}

float Score::ObjectToScore(ObjectType obj) {
  const std::vector<float>* shares = nullptr;
  if (ObstacleManager* spawner = static_instance::Get(ObstacleManager::obstacleManager))
    shares = &spawner->GetObstaclePercentage();
  else
    WarnOnce(
        "Score finds no ObstacleManager, so kinds are worth their shipped values; add the "
        "spawner to the scene.");
  // By pool index; a share list shorter than five reads the rest as 0, as the spawner does.
  auto share = [shares](int pool) {
    if (!shares) return kDefaultShares[pool];
    return static_cast<size_t>(pool) < shares->size() ? (*shares)[static_cast<size_t>(pool)] : 0.0f;
  };
  switch (obj) {
    case ObjectType::TABLE:
      return 50.0f * (1.0f - share(ObstacleManager::kTable));
    case ObjectType::SOFA:
      return 50.0f * (1.0f - share(ObstacleManager::kSofa));
    case ObjectType::TRASH:
      return 10.0f * (1.0f - share(ObstacleManager::kCup));
    case ObjectType::DRUNK:
      return 50.0f * (1.0f - share(ObstacleManager::kDrunk));
    case ObjectType::LIQUID:
      return 50.0f * (1.0f - share(ObstacleManager::kLiquid));
    case ObjectType::NONE:
      return 0.0f;
  }
  return 0.0f;
}

float Score::GradeToScore(InputGrade grade) {
  switch (grade) {
    case InputGrade::GOOD:
      gradeArray[1] += 1;
      return 0.3f;
    case InputGrade::GREAT:
      gradeArray[2] += 1;
      return 0.6f;
    case InputGrade::EXCELLENT:
      gradeArray[3] += 1;
      return 1.0f;
  }
  return 0.0f;
}

void Score::AddToCombo(ObjectType /*obj*/, InputGrade grade) {
  combo += 1;
  if (grade == InputGrade::EXCELLENT) combo += 1;
}

void Score::UpdateCombo() {
  texts_.ShowCombo(topPanel.get(), streak);
  texts_.FadeHighlight(world(), combo);
}

// ---------------------------------------------------------------- texts and best score

void Score::SetCurrScore(int value) {
  currentScore = value;
  WriteCurrScore();
}

void Score::WriteCurrScore() {
  texts_.ShowScore(world(), currentScore);
  if (currentScore > BestScore::Get()) texts_.ShowBest(world(), currentScore);
}

void Score::WriteMaxScore() {
  texts_.ShowBest(world(), BestScore::Get());
}

void Score::SetupScore() {
  if (world().FindIncludingInactive(kMaxScore)) WriteMaxScore();
}

void Score::UpdateMaxScore() {
  if (!NewHighscoreText) NewHighscoreText = world().FindIncludingInactive(kNewHighscoreText);
  engine::SceneObject* notice = NewHighscoreText.get();
  if (notice)
    notice->SetActive(false);
  else
    WarnOnce(std::string("Score finds no \"") + kNewHighscoreText +
             "\", so a new best score is not announced; add it to the scene.");

  // Strictly above the stored best only: an equal score is not a new best.
  if (!BestScore::Update(currentScore)) return;
  if (notice) notice->SetActive(true);
  WriteMaxScore();
  platform::LeaderboardService::SubmitBest(BestScore::Get(),
                                           platform::GameConfig::Current().leaderboardId);
}

// ---------------------------------------------------------------- final grade

float Score::CalculateGrade() {
  const int weighted =
      1 * gradeArray[0] + 2 * gradeArray[1] + 3 * gradeArray[2] + 4 * gradeArray[3];
  const int count = gradeArray[0] + gradeArray[1] + gradeArray[2] + gradeArray[3];
  return static_cast<float>(weighted) / static_cast<float>(count);  // NaN when count is 0
}

int Score::ScoreToGrade() {
  const float mean = CalculateGrade();
  kLog.Info(FloatText(mean));
  // No judgement at all: nothing was cleaned, the worst grade (the comparisons below would
  // give a NaN mean the best one).
  if (std::isnan(mean)) return 0;
  if (mean < 1.5f) return 0;
  if (mean <= 2.5f) return 1;
  return 2;
}

void Score::Lifebar_Script_OnNoHPLeft() {
  OnLost.Raise(ScoreToGrade());
}

// ---------------------------------------------------------------- coins

int Score::GradeToCoins() {
  if (currentScore <= 0) return 0;
  return currentScore / 100 + 1;
}

void Score::AddCoins() {
  coinsEarned = GradeToCoins();
  CurrencyTracker::IncreaseCurrency(coinsEarned);
}

// ---------------------------------------------------------------- stage banner

void Score::SetupStageUI() {
  // The banner is usually hidden until the first stage clear, so look among inactive objects.
  engine::SceneObject* banner = world().FindIncludingInactive(kStageCleared);
  stageCleared = banner;
  stageAnim = banner ? banner->GetComponent<engine::Animator>() : nullptr;
  if (!banner)
    WarnOnce(std::string("Score finds no \"") + kStageCleared +
             "\", so stage clears show no banner; add it to the scene.");
  else if (!stageAnim)
    WarnOnce(std::string("\"") + kStageCleared +
             "\" has no Animator, so its banner does not play; give it one with the triggers "
             "\"Music N\".");
}

void Score::NextStage(int musicNumber) {
  if (!stageCleared) SetupStageUI();
  if (engine::SceneObject* banner = stageCleared.get()) banner->SetActive(true);
  // The banner's animation plays it and takes it out of sight again; the score never hides it.
  if (engine::Animator* anim = stageAnim.get())
    anim->SetTrigger("Music " + std::to_string(musicNumber));
}
