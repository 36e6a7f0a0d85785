/*
 * Checks what hits and misses do to points, combo, judgement counters, texts and life, and what
 * the end of a run makes of them: grade, coins and best score. Hit and Miss update the counters
 * that ScoreToGrade later averages, while coins and best score come from the points. Life and the
 * best score are static values shared with the life bar and the game manager, so tests set them
 * before acting. Points need the intro to be over, which is why most scoring tests begin with
 * PastIntro. A recording board stands in for the leaderboard service.
 */
#include <vector>

#include "engine/animation/Animator.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameManager.h"
#include "game/scoring/ScoringFixture.h"
#include "game/screens/GameOver.h"
#include "platform/leaderboard/LocalLeaderboard.h"

namespace {

// Keeps the grade of each raise rather than the last one, so a test can see how often the loss was
// raised and in what order.
std::vector<int> g_lost;
void RecordLost(int grade) {
  g_lost.push_back(grade);
}

class ScoreTest : public ScoringFixture {
 protected:
  void SetUp() override {
    ScoringFixture::SetUp();
    g_lost.clear();
  }
  // Needs at least one captured line, since back() on an empty list is undefined. The reference
  // points into the log's own list, so use it before more is logged or the list is cleared.
  const std::string& LastLogLine() { return engine::Log::Captured().back().text; }
};

// ---------------------------------------------------------------- points and combo

struct HitCase {
  // The multiplier is taken from this combo, the one before the hit: at 99 an EXCELLENT ends at
  // 101 but still scores singly.
  int comboBefore;
  ObjectType obj;
  InputGrade grade;
  int points;
  int comboAfter;
};

// The factors are 0.3 for GOOD, 0.6 for GREAT and 1 for EXCELLENT. The fraction is dropped once,
// after the multiplier: 0.6 x 37.5 x 3 = 67.5 gives 67, whereas cutting 22.5 to 22 first would
// give 66.
TEST_F(ScoreTest, HitScoresWorthTimesFactorTimesComboMultiplierTruncated) {
  // Default shares {0.3, 0.25, 0.0, 0.2, 0.25}: TABLE 37.5, SOFA 40, TRASH 7, DRUNK 37.5,
  // LIQUID 50.
  const HitCase cases[] = {
      {1, ObjectType::TRASH, InputGrade::GOOD, 2, 2},       // 0.3 x 7 = 2.1, the first hit
      {1, ObjectType::TRASH, InputGrade::EXCELLENT, 7, 3},  // EXCELLENT steps the combo twice
      {1, ObjectType::TABLE, InputGrade::GREAT, 22, 2},     // 0.6 x 37.5 = 22.5
      {1, ObjectType::SOFA, InputGrade::GOOD, 12, 2},
      {1, ObjectType::DRUNK, InputGrade::EXCELLENT, 37, 3},
      {1, ObjectType::LIQUID, InputGrade::GOOD, 15, 2},
      {1, ObjectType::NONE, InputGrade::EXCELLENT, 0, 3},
      {99, ObjectType::TRASH, InputGrade::EXCELLENT, 7, 101},    // still single
      {100, ObjectType::TRASH, InputGrade::EXCELLENT, 14, 102},  // double from 100
      {250, ObjectType::TABLE, InputGrade::GREAT, 67, 251},      // 0.6 x (37.5 x 3) = 67.5
  };
  PastIntro();
  for (const HitCase& c : cases) {
    SCOPED_TRACE(std::string(ToString(c.obj)) + " " + ToString(c.grade) + " at combo " +
                 std::to_string(c.comboBefore));
    // Score and combo are set afresh for each case, so no row depends on the one before it and the
    // rows can be reordered.
    score->currentScore = 1000;
    score->combo = c.comboBefore;
    score->Hit(c.obj, c.grade);
    EXPECT_EQ(score->currentScore, 1000 + c.points);
    EXPECT_EQ(score->combo, c.comboAfter);
  }
}

TEST_F(ScoreTest, AHitWritesScoreAndComboTextsToBothTwinsAndFeedsLifeTheNewCombo) {
  PastIntro(50.0f);
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);
  EXPECT_EQ(TextOf("Current Score"), "SCORE\n2");
  EXPECT_EQ(TextOf("Current Score Back"), "SCORE\n2");
  // The text counts hits in a row, whatever the combo: the first hit reads "x1".
  EXPECT_EQ(TextOf("Combo"), "COMBO\nx1");
  EXPECT_EQ(TextOf("Combo Back"), "COMBO\nx1");
  // The combo starts at 1 and this hit makes it 2; life receives that new value, 50 + 2 = 52, not
  // the old one.
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, 52.0f);
  // The counters are ordered misses, GOOD, GREAT, EXCELLENT, so a GOOD lands in the second.
  EXPECT_EQ(score->gradeArray, (std::array<int, 4>{0, 1, 0, 0}));
  score->Hit(ObjectType::TRASH, InputGrade::EXCELLENT);
  // EXCELLENT moves the combo from 2 to 4, but the text goes to x2 because it counts two hits in a
  // row. Combo and streak are separate values.
  EXPECT_EQ(score->combo, 4);
  EXPECT_EQ(TextOf("Combo"), "COMBO\nx2");
}

// The best shown during a run follows the score once it passes the stored best; the stored
// best itself waits for the end of the run.
TEST_F(ScoreTest, TheBestShownFollowsTheScoreOncePassed) {
  PastIntro(50.0f);
  GameManager::UpdateMaxScore(5);
  score->WriteMaxScore();
  EXPECT_EQ(TextOf("Max Score"), "HIGHSCORE\n5");
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);  // 2 points
  EXPECT_EQ(TextOf("Max Score"), "HIGHSCORE\n5");
  score->Hit(ObjectType::TRASH, InputGrade::EXCELLENT);  // 7 more: 9
  EXPECT_EQ(TextOf("Max Score"), "HIGHSCORE\n9");
  EXPECT_EQ(TextOf("Max Score Back"), "HIGHSCORE\n9");
  // The text has moved on to 9 while the stored best is still 5, so the final comparison at the
  // end of the run is made against the old best.
  EXPECT_EQ(GameManager::GetMaxScore(), 5);
}

TEST_F(ScoreTest, TheSpawnersSceneSetSharesSetTheWorth) {
  auto* spawner = Make("Spawner")->AddComponent<ObstacleManager>();
  // A kind is worth less the larger its share: TRASH gives 10 x (1 - 0.5) = 5, and TABLE with a
  // share of 0 gives its full 50.
  spawner->obstaclePercentage = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(score->ObjectToScore(ObjectType::TRASH), 5.0f);
  EXPECT_FLOAT_EQ(score->ObjectToScore(ObjectType::TABLE), 50.0f);
  // The list now has a single entry, so looking up SOFA must not read past its end; its share
  // counts as 0 and it is worth the full 50.
  spawner->obstaclePercentage = {0.5f};  // the rest read as 0, as the spawner reads them
  EXPECT_FLOAT_EQ(score->ObjectToScore(ObjectType::SOFA), 50.0f);
}

TEST_F(ScoreTest, DuringTheIntroAHitAddsNoPointsButStillCountsCombosAndFeedsLife) {
  StepSeconds(2.0, kStep);  // well inside the 2.86 s
  Lifebar_Script::HP = 50.0f;
  // The hit is judged in full: the GREAT counter, the combo and life all move. Only the points,
  // which would be 4, are held back.
  score->Hit(ObjectType::TRASH, InputGrade::GREAT);
  EXPECT_EQ(score->currentScore, 0);
  EXPECT_EQ(TextOf("Current Score"), "SCORE\n0");
  EXPECT_EQ(score->gradeArray[2], 1);
  EXPECT_EQ(score->combo, 2);
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, 52.0f);

  // 2.0 + 0.9 = 2.9 s since the load, so the same hit now earns its points; 4.2 is cut to 4.
  StepSeconds(0.9, kStep);  // past 2.86
  score->Hit(ObjectType::TRASH, InputGrade::GREAT);
  EXPECT_EQ(score->currentScore, 4);  // 0.6 x 7 = 4.2
}

// ---------------------------------------------------------------- misses

TEST_F(ScoreTest, AMissResetsTheComboButOnlyCountedMissesCostLifeAndRewriteTheText) {
  struct Case {
    InputType input;
    bool counted;
  };
  const Case cases[] = {
      {InputType::SWIPE_UP, false}, {InputType::SWIPE_DOWN, false}, {InputType::TAP, true},
      {InputType::HOLD, true},      {InputType::SWIPE_LEFT, true},  {InputType::SWIPE_RIGHT, true},
      {InputType::NONE, true},  // an obstacle that left the zone uncleaned
  };
  PastIntro();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.input));
    score->combo = 5;
    // The text shows the streak while the checks below read the combo, so both get a known value.
    score->streak = 5;
    score->gradeArray = {};
    // Writes x5 before the miss. If the text still reads x5 afterwards, Miss did not rewrite it.
    score->UpdateCombo();
    Lifebar_Script::HP = 50.0f;
    score->Miss(ObjectType::SOFA, c.input);
    EXPECT_EQ(score->combo, 0);
    EXPECT_EQ(score->gradeArray[0], c.counted ? 1 : 0);
    // After an uncounted miss the text keeps x5 although the combo is already 0; it catches up
    // when the text is next written. A counted miss also takes 7 from life, 50 - 7 = 43.
    EXPECT_EQ(TextOf("Combo"), c.counted ? "COMBO\nx0" : "COMBO\nx5");
    EXPECT_FLOAT_EQ(Lifebar_Script::HP, c.counted ? 43.0f : 50.0f);
  }
}

TEST_F(ScoreTest, AMissWhilePausedChangesNothingNotEvenTheCombo) {
  PastIntro();
  score->combo = 5;
  // Paused before the miss, so the combo reset, which even uncounted misses cause, has to be
  // skipped too.
  GameOver::TogglePause(true);
  score->Miss(ObjectType::TRASH, InputType::TAP);
  EXPECT_EQ(score->combo, 5);
  EXPECT_EQ(score->gradeArray[0], 0);
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, 50.0f);
}

// ---------------------------------------------------------------- the low-life highlight

TEST_F(ScoreTest, TheBarLightsTheHighlightTheComboFadesItAndOnlyTheBarBringsItBack) {
  PastIntro(25.02f);
  ASSERT_EQ(highlight->color.a, 0.0f);
  PhysicsSteps(1);  // 25.02 - 0.02 = 25: low life
  EXPECT_FLOAT_EQ(highlight->color.a, 0.25f);

  score->Hit(ObjectType::TRASH, InputGrade::GOOD);  // combo 2
  // The alpha falls in line with the combo, 0.25 x (1 - combo / 100): combo 2 gives 0.245, combo
  // 50 gives 0.125 and combo 100 gives 0.
  EXPECT_FLOAT_EQ(highlight->color.a, 0.245f);
  // Set one below the target, because a GOOD hit adds one before the alpha is worked out.
  score->combo = 49;
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);  // combo 50
  EXPECT_FLOAT_EQ(highlight->color.a, 0.125f);
  score->combo = 99;
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);  // combo 100
  EXPECT_EQ(highlight->color.a, 0.0f);

  // An alpha of 0 counts as unlit, and a change of combo does not light it again. Without that
  // rule a miss at healthy life would show the low-life warning.
  score->Miss(ObjectType::TRASH, InputType::TAP);  // combo 0 would give 0.25 if it were lit
  EXPECT_EQ(highlight->color.a, 0.0f);

  // The step drains 20 to 19.98, well under 25, so the bar lights the highlight again at its full
  // 0.25.
  Lifebar_Script::HP = 20.0f;
  PhysicsSteps(1);
  EXPECT_FLOAT_EQ(highlight->color.a, 0.25f);
  score->Miss(ObjectType::TRASH, InputType::TAP);  // lit: combo 0 keeps it at full 0.25
  EXPECT_FLOAT_EQ(highlight->color.a, 0.25f);
}

// ---------------------------------------------------------------- grade and loss

TEST_F(ScoreTest, TheGradeComesFromTheMeanJudgementWhichIsLogged) {
  struct Case {
    // Each judgement weighs its position, 1 for a miss up to 4 for EXCELLENT. One GOOD and one
    // GREAT give (2 + 3) / 2 = 2.5, which is grade 1.
    std::array<int, 4> counters;  // misses, GOOD, GREAT, EXCELLENT
    const char* logged;
    int grade;
  };
  const Case cases[] = {
      {{2, 0, 0, 0}, "1", 0},   {{0, 1, 1, 0}, "2.5", 1}, {{0, 0, 1, 1}, "3.5", 2},
      {{1, 1, 0, 0}, "1.5", 1}, {{0, 0, 0, 0}, "NaN", 0},  // nothing cleaned: the worst grade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    score->gradeArray = c.counters;
    EXPECT_EQ(score->ScoreToGrade(), c.grade);
    // The mean is logged by ScoreToGrade itself, so the last captured line belongs to the call
    // just above.
    EXPECT_EQ(LastLogLine(), c.logged);
  }
}

TEST_F(ScoreTest, LifeRunningOutRaisesOnLostWithTheGradeOfAllJudgementsSoFar) {
  Score::OnLost.Subscribe(&RecordLost);
  // 0.03 lasts two steps: the first leaves 0.01 and raises nothing, the second goes to -0.01 and
  // raises the loss. The mean of 3.5 from one GREAT and one EXCELLENT makes grade 2.
  PastIntro(0.03f);
  score->gradeArray = {0, 0, 1, 1};
  PhysicsSteps(1);  // 0.01 left
  EXPECT_TRUE(g_lost.empty());
  PhysicsSteps(1);
  EXPECT_EQ(g_lost, std::vector<int>{2});
  // Nothing holds the drain here (no continue screen), so it is raised again at each step.
  score->gradeArray = {2, 0, 0, 0};
  PhysicsSteps(1);
  EXPECT_EQ(g_lost, (std::vector<int>{2, 0}));
}

// ---------------------------------------------------------------- coins

TEST_F(ScoreTest, CoinsAreScoreOverAHundredPlusOneForAnyPositiveScore) {
  // The division is a whole-number one: 99 / 100 + 1 = 1, 100 / 100 + 1 = 2 and 250 / 100 + 1 = 3.
  // Zero and negative scores get no extra coin.
  const std::pair<int, int> cases[] = {{0, 0}, {-5, 0}, {1, 1}, {99, 1}, {100, 2}, {250, 3}};
  for (const auto& [points, coins] : cases) {
    score->currentScore = points;
    EXPECT_EQ(score->GradeToCoins(), coins) << "score " << points;
  }
}

TEST_F(ScoreTest, AddCoinsCreditsTheWalletOnTopOfTheSavedCoinsAndFlushes) {
  settings().SetInt("Currency", 40);
  score->currentScore = 250;
  // Taken just before the call, so the check asks for growth and does not depend on how many
  // flushes set-up caused.
  const int flushes = settings().flushCount();
  // 250 points earn 3 coins, added to the 40 in the settings to make 43. The write must also be
  // flushed, or the coins could be lost if the game closed.
  score->AddCoins();
  EXPECT_EQ(score->coinsEarned, 3);
  EXPECT_EQ(settings().GetInt("Currency", -1), 43);
  EXPECT_GT(settings().flushCount(), flushes);
  EXPECT_FALSE(settings().HasUnflushedChanges());
}

// ---------------------------------------------------------------- best score

TEST_F(ScoreTest, AnEqualFinalScoreIsNoNewBest) {
  GameManager::maxScore = 500;
  // Switched on first, so that finding it off afterwards proves that UpdateMaxScore hides the
  // notice when there is no new best.
  world().FindIncludingInactive("NewHighscoreText")->SetActive(true);
  score->currentScore = 500;
  score->UpdateMaxScore();
  EXPECT_FALSE(world().FindIncludingInactive("NewHighscoreText")->activeSelf());
  EXPECT_TRUE(board.submissions.empty());
  EXPECT_FALSE(settings().HasKey("MaxScore"));
}

TEST_F(ScoreTest, ANewBestIsStoredShownAndSubmittedToTheConfiguredLeaderboard) {
  GameManager::maxScore = 500;
  // Set when the Score already exists, so the submission must use the id held in the configuration
  // at that time.
  platform::GameConfig::Current().leaderboardId = "custom.board";
  score->currentScore = 501;
  score->UpdateMaxScore();
  EXPECT_TRUE(world().FindIncludingInactive("NewHighscoreText")->activeSelf());
  EXPECT_EQ(TextOf("Max Score"), "HIGHSCORE\n501");
  EXPECT_EQ(TextOf("Max Score Back"), "HIGHSCORE\n501");
  EXPECT_EQ(settings().GetInt("MaxScore", 0), 501);
  EXPECT_FALSE(settings().HasUnflushedChanges());
  // Exactly one entry, so a new best is not sent twice; the assertion also guards the index below.
  ASSERT_EQ(board.submissions.size(), 1u);
  EXPECT_EQ(board.submissions[0], (std::pair<int, std::string>{501, "custom.board"}));
}

TEST_F(ScoreTest, TheNoticeIsFoundAgainByNameWhenItsObjectWasReplaced) {
  // Leaves the Score's reference to the notice without a living object. UpdateMaxScore must then
  // look it up by name and keep the new one, as the last check shows.
  world().DestroyImmediate(world().FindIncludingInactive("NewHighscoreText"));
  engine::SceneObject* fresh = Make("NewHighscoreText");
  score->currentScore = 10;
  score->UpdateMaxScore();
  EXPECT_TRUE(fresh->activeSelf());
  EXPECT_EQ(score->NewHighscoreText.get(), fresh);
}

TEST_F(ScoreTest, BestScoreTextsAreWrittenWhenCreatedAndBySetupScore) {
  // The old Score has to go at once: a second one would treat itself as surplus and remove its own
  // object.
  world().DestroyImmediate(&score->object());
  GameManager::maxScore = 777;
  Make("Score")->AddComponent<Score>();
  // No step has run since the component was added, so the text was written on creation and not at
  // the first frame.
  EXPECT_EQ(TextOf("Max Score"), "HIGHSCORE\n777");
  GameManager::maxScore = 900;
  // Score::score now refers to the new component; the fixture's own pointer was left behind by the
  // destruction above and must not be used here.
  Score::score->SetupScore();
  EXPECT_EQ(TextOf("Max Score Back"), "HIGHSCORE\n900");
}

TEST_F(ScoreTest, ASecondScoreRemovesItsOwnObject) {
  engine::SceneObject* second = Make("Second");
  second->AddComponent<Score>();
  Step(1);
  EXPECT_EQ(Score::score.get(), score);
  // The lookup covers inactive objects as well, so a null result means that the object is gone and
  // not merely switched off.
  EXPECT_EQ(world().FindIncludingInactive("Second"), nullptr);
}

// ---------------------------------------------------------------- stage banner

TEST_F(ScoreTest, NextStageShowsTheBannerFiresItsMusicTriggerAndTheAnimationHidesItAgain) {
  engine::SceneObject* banner = world().FindIncludingInactive("Stage Cleared");
  ASSERT_FALSE(banner->activeSelf());
  score->SetupStageUI();
  score->NextStage(2);
  EXPECT_TRUE(banner->activeSelf());
  auto* anim = banner->GetComponent<engine::Animator>();
  // The trigger's name is built from the stage number, so the animator needs a matching trigger
  // for each stage passed in.
  EXPECT_EQ(anim->TriggerCount("Music 2"), 1);
  Step(2);
  EXPECT_TRUE(anim->IsInState("Show"));
  StepSeconds(3.5);
  EXPECT_TRUE(anim->IsInState("Hidden"));
  // The animation hides the banner by fading its text to alpha 0, which is what this checks,
  // rather than the object's active state.
  EXPECT_EQ(banner->GetComponent<engine::Text>()->color.a, 0.0f);
}

TEST_F(ScoreTest, NextStageFindsTheBannerItselfWhenSetupStageUIWasNotCalled) {
  // Called without any set-up on purpose: the banner starts inactive, so NextStage's own search
  // must be able to find inactive objects.
  score->NextStage(3);
  engine::SceneObject* banner = world().FindIncludingInactive("Stage Cleared");
  EXPECT_TRUE(banner->activeSelf());
  EXPECT_EQ(banner->GetComponent<engine::Animator>()->TriggerCount("Music 3"), 1);
}

// ---------------------------------------------------------------- leaderboard

TEST_F(ScoreTest, StartingInitialisesTheLeaderboardAndTheNoticeIsLoggedOnce) {
  // The first step starts the component, and that is when it subscribes and initialises the board,
  // exactly once.
  Step(1);
  ASSERT_EQ(board.inits.size(), 1u);
  EXPECT_FALSE(board.inits[0].cloudSaving);
  EXPECT_TRUE(board.inits[0].autoSignIn);
  EXPECT_TRUE(board.inits[0].autoCloudLoad);
  EXPECT_EQ(board.initialisedListenerCount(), 1u);
  board.Complete();
  // The description's text exactly, after the subsystem: "[warning] leaderboard: Initialized".
  ASSERT_FALSE(engine::Log::Captured().empty());
  const engine::LogLine& notice = engine::Log::Captured().back();
  EXPECT_EQ(notice.level, engine::LogLevel::Warning);
  EXPECT_EQ(notice.WithTopic(), "leaderboard: Initialized");
  EXPECT_EQ(board.initialisedListenerCount(), 0u);  // the handler removed itself
  // Emptied so that a repeated notice could only show up as a new line; with the handler gone the
  // second completion logs nothing.
  engine::Log::ClearCaptured();
  board.Complete();
  EXPECT_FALSE(LogContains("Initialized"));
}

TEST_F(ScoreTest, TheLocalBoardsNoticeArrivesOnTheMainThreadAMomentLater) {
  platform::LocalLeaderboard local;
  platform::LeaderboardService::SetClient(&local);
  // The local board delivers its notice from the world's update, so it must be registered as a
  // pump or the notice would not arrive.
  world().AddPump(&local);
  Step(1);  // Started: subscribe and initialise
  EXPECT_FALSE(LogContains("Initialized"));
  StepSeconds(platform::LocalLeaderboard::kNoticeDelay + 0.05);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "Initialized"));
  // The board is a local variable: both the pump and the service's client must be undone before it
  // goes out of scope, or each would keep a pointer to a dead object.
  world().RemovePump(&local);
  platform::LeaderboardService::SetClient(&board);
}

TEST_F(ScoreTest, ADestroyedScoreIsNeverCalledByALateNotice) {
  Step(1);
  world().Destroy(&score->object());
  // Gives the world a step to carry out the destruction, which must take the listener off the
  // board; a notice raised later would otherwise call into a destroyed component.
  Step(1);
  EXPECT_EQ(board.initialisedListenerCount(), 0u);
  board.Complete();
  EXPECT_FALSE(LogContains("Initialized"));
}

}  // namespace
