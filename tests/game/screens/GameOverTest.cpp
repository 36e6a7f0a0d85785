// The game-over screen and the in-run pause, in the real game scene, through their buttons,
// the keys and the window's focus.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/shop/Shop.h"

namespace {

constexpr double kExact = 1e-9;

class GameOverTest : public ScreensFixture {
 protected:
  // A run lost and declined: the game-over screen is up; returns when it appeared.
  double EndRun() {
    Lose();
    Run(ContinueScreen::kOfferDelay);
    Press("NoThanksButton");
    return pressedAt;
  }
  // The rest of a run's start after Restart or MainMenu: into the game scene, the intro, play.
  void PlayNextRun() {
    if (world().sceneName() == scenes::kMainMenuScene) {
      gm()->ChangeScene(scenes::kGameScene);
      Tick();
    }
    Run(GameManager::kSetupDelayReal + 0.02);
    PlayPiece();
  }
  size_t Posts(const std::string& event) { return sound.Calls("post " + event).size(); }
  bool ObstaclesMoveIn(int frames) {
    const auto before = Obstacles();
    Tick(frames);
    return !before.empty() && Obstacles() != before;
  }
};

// ---------------------------------------------------------------- the end of a run

struct EndCase {
  const char* name;
  int selectedItem;               // flag value: Item1 = 1, Item2 = 2
  std::array<int, 4> judgements;  // misses, GOOD, GREAT, EXCELLENT
  int grade;
  int score;
  const char* polaroid;
  const char* coinsText;
};
class GameOverEndTest : public GameOverTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameOverEndTest, ShowsThePolaroidForTheSkinAndGradeTheScoreAndTheCoins) {
  const EndCase& c = GetParam();
  settings().SetInt(Shop::kItemFlagsKey, 1 | 2);
  settings().SetInt(Shop::kSelectedItemKey, c.selectedItem);
  settings().SetInt(CurrencyTracker::kKey, 3);
  EnterMenu();
  ASSERT_EQ(static_cast<int>(Shop::GetSelectedItem()), c.selectedItem);
  StartRun();
  score()->gradeArray = c.judgements;
  score()->currentScore = c.score;
  auto* anim = world().Find("GameOver")->GetComponent<engine::Animator>();
  EXPECT_EQ(anim->TriggerCount(GameOver::kTriggerGameOver), 0);

  EndRun();
  ASSERT_EQ(gameOvers.size(), 1u);
  EXPECT_EQ(gameOvers[0].grade, c.grade) << "OnGameOver carries the grade, not the score";
  ASSERT_TRUE(Shown("CleanLevel"));
  EXPECT_EQ(world().Find("CleanLevel")->GetComponent<engine::Image>()->sprite, c.polaroid);
  EXPECT_EQ(TextOf("YourScore"), std::to_string(c.score));
  EXPECT_TRUE(Shown("Coins Earned"));
  EXPECT_EQ(TextOf("CoinsText"), c.coinsText);
  EXPECT_EQ(anim->TriggerCount(GameOver::kTriggerGameOver), 1);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 3 + score()->coinsEarned);
  EXPECT_EQ(settings().GetInt("MaxScore", 0), c.score) << "a new best is recorded";
  EXPECT_EQ(Shown("NewHighscoreText"), c.score > 0);
  for (const char* button : {GameOver::kRestart, GameOver::kMainMenu}) {
    EXPECT_TRUE(Shown(button)) << button << " shows at once";
    EXPECT_FALSE(Interactable(button)) << button << " takes presses only after 1.5 s";
  }
  EXPECT_TRUE(Frozen());
  EXPECT_FALSE(PauseButtonShown());
}

INSTANTIATE_TEST_SUITE_P(
    End, GameOverEndTest,
    ::testing::Values(
        // (4 x 50) / 50 = 4: grade 2; 1234 / 100 + 1 = 13 coins.
        EndCase{"Item2Grade2", 2, {0, 0, 0, 50}, 2, 1234, "beach_polaroid_2", "13X "},
        // Misses only: grade 0; a score of 0 earns no coins.
        EndCase{"Item1NoCoins", 1, {5, 0, 0, 0}, 0, 0, "default_polaroid_0", "0X "}),
    CaseName{});

struct LeaveCase {
  const char* name;
  const char* button;
  const char* scene;
  bool byEscape = false;  // Escape (a phone's back button) in place of a press on `button`
};
class GameOverLeaveTest : public GameOverTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(GameOverLeaveTest, ButtonsIgnorePressesForOnePointFiveSecondsThenLeave) {
  const LeaveCase& c = GetParam();
  StartRun();
  const double shownAt = EndRun();
  const uint64_t loads = world().sceneLoadCount();

  auto leave = [&] {
    if (c.byEscape)
      Key(engine::Key::Escape);
    else
      Press(c.button);
  };
  Run(1.0);
  leave();
  EXPECT_EQ(world().sceneLoadCount(), loads) << "too early: nothing happens";
  EXPECT_TRUE(over()->gameOverShown());
  EXPECT_EQ(Posts("Stop_Songs"), 0u);

  EXPECT_NEAR(RunUntil([&] { return Interactable(c.button); }, 1.0) - shownAt,
              GameOver::kButtonDelay, kExact);
  ContinueScreen::canContinue = false;  // as after a continue earlier in the run
  leave();
  EXPECT_EQ(world().sceneLoadCount(), loads + 1);
  EXPECT_EQ(world().sceneName(), c.scene);
  EXPECT_EQ(Posts("Stop_Songs"), 1u);
  EXPECT_TRUE(ContinueScreen::canContinue);
  EXPECT_TRUE(Running());

  PlayNextRun();
  EXPECT_TRUE(Running());
  EXPECT_FALSE(over()->gameOverShown());
  EXPECT_TRUE(ObstaclesMoveIn(4)) << "the next run is not frozen";
}

INSTANTIATE_TEST_SUITE_P(
    Leave, GameOverLeaveTest,
    ::testing::Values(LeaveCase{"Restart", GameOver::kRestart, scenes::kGameScene},
                      LeaveCase{"MainMenu", GameOver::kMainMenu, scenes::kMainMenuScene},
                      LeaveCase{"Escape", GameOver::kMainMenu, scenes::kMainMenuScene, true}),
    CaseName{});

// ---------------------------------------------------------------- pause

TEST_F(GameOverTest, PauseThenResumeHoldsTheObstaclesUntilTheCountInEnds) {
  StartRun();
  Run(1.0);
  Press("PauseButton");
  EXPECT_TRUE(PauseMenuShown());
  EXPECT_TRUE(Frozen());
  EXPECT_FALSE(PauseButtonShown());
  EXPECT_EQ(Posts("Pause_Songs"), 1u);

  const auto still = Obstacles();
  ASSERT_FALSE(still.empty());
  const float life = Lifebar_Script::HP;
  Run(2.0);
  EXPECT_EQ(Obstacles(), still);
  EXPECT_EQ(Lifebar_Script::HP, life) << "no drain while paused";

  Press("ResumeButton");
  EXPECT_FALSE(PauseMenuShown()) << "the menu closes at once";
  EXPECT_EQ(CountIns(), 1u);
  Run(1.0);
  CountInBeats();
  EXPECT_EQ(Obstacles(), still) << "still until the count-in ends";
  EXPECT_TRUE(Frozen());
  EXPECT_FALSE(PauseButtonShown()) << "the pause button comes back only with the game";

  CountInEnds();
  EXPECT_TRUE(Running());
  EXPECT_TRUE(PauseButtonShown());
  EXPECT_TRUE(ObstaclesMoveIn(2));
  EXPECT_LT(Lifebar_Script::HP, life);
}

// A grade word that was popping when the run paused holds where it was, through the pause and
// the count-in, and plays on with the game's time once the run moves again.
TEST_F(GameOverTest, AGradeWordHoldsThroughThePauseAndTheCountInThenPlaysOn) {
  StartRun();
  auto* word = world().Find("GradeArea")->GetComponent<engine::Animator>();
  word->SetTrigger("Excellent");  // as a clean's grade sets it
  Run(0.2);
  ASSERT_TRUE(word->IsInState("Excellent"));
  Key(engine::Key::P);
  ASSERT_TRUE(PauseMenuShown());
  const float at = word->normalizedTime();
  ASSERT_LT(at, 1.0f);
  Run(3.0);
  EXPECT_EQ(word->normalizedTime(), at) << "paused";
  Key(engine::Key::Escape);
  Run(1.0);
  EXPECT_EQ(word->normalizedTime(), at) << "counting in";
  EXPECT_TRUE(word->IsInState("Excellent"));
  CountInEnds();
  Run(0.1);
  EXPECT_GT(word->normalizedTime(), at) << "moving again";
  EXPECT_TRUE(word->IsInState("Excellent")) << "the rest of the pop is still to play";
}

class GameOverPauseKeyTest : public GameOverTest,
                             public ::testing::WithParamInterface<engine::Key> {};

TEST_P(GameOverPauseKeyTest, PausesARunningRunAndEscResumesThroughTheCountIn) {
  StartRun();
  Key(GetParam());
  EXPECT_TRUE(PauseMenuShown());
  EXPECT_TRUE(Frozen());
  EXPECT_EQ(Posts("Pause_Songs"), 1u);

  Key(engine::Key::P);
  EXPECT_TRUE(PauseMenuShown()) << "P only pauses";
  EXPECT_EQ(CountIns(), 0u);

  Key(engine::Key::Escape);
  EXPECT_FALSE(PauseMenuShown());
  EXPECT_EQ(CountIns(), 1u);
  Key(engine::Key::Escape);
  EXPECT_FALSE(PauseMenuShown()) << "no pause while counting in";
  EXPECT_EQ(Posts("Pause_Songs"), 1u);
  CountInEnds();
  EXPECT_TRUE(Running());
}

INSTANTIATE_TEST_SUITE_P(Keys, GameOverPauseKeyTest,
                         ::testing::Values(engine::Key::Escape, engine::Key::P),
                         [](const ::testing::TestParamInfo<engine::Key>& key) {
                           return std::string(key.param == engine::Key::P ? "P" : "Escape");
                         });

// The window losing focus pauses a running run at once, and only a running one.
enum class RunState { StartingUp, Running, Paused, CountingIn, Lost, Over };
struct FocusCase {
  const char* name;
  RunState state;
  bool pauses;
};
class GameOverFocusTest : public GameOverTest, public ::testing::WithParamInterface<FocusCase> {
 protected:
  void Reach(RunState state) {
    if (state == RunState::StartingUp) {
      // A second into the intro: the pause button is not up yet, but the run is under way.
      EnterMenu();
      gm()->ChangeScene(scenes::kGameScene);
      Run(GameManager::kSetupDelayReal + 1.0);
      return;
    }
    StartRun();
    switch (state) {
      case RunState::StartingUp:
      case RunState::Running:
        break;
      case RunState::Paused:
        Press("PauseButton");
        break;
      case RunState::CountingIn:
        Press("PauseButton");
        Press("ResumeButton");
        break;
      case RunState::Lost:
        Lose();
        Run(ContinueScreen::kOfferDelay);
        break;
      case RunState::Over:
        EndRun();
        break;
    }
  }
};

TEST_P(GameOverFocusTest, PausesOnlyARunningRun) {
  const FocusCase& c = GetParam();
  Reach(c.state);
  const bool menuBefore = PauseMenuShown();
  const bool panelBefore = PanelShown();
  const size_t pausesBefore = Posts("Pause_Songs");

  LoseFocus();
  EXPECT_EQ(Posts("Pause_Songs"), pausesBefore + (c.pauses ? 1u : 0u));
  EXPECT_EQ(PauseMenuShown(), c.pauses || menuBefore);
  EXPECT_EQ(PanelShown(), panelBefore);
  if (c.state == RunState::Over) {
    EXPECT_TRUE(over()->gameOverShown());
  }
  if (!c.pauses) return;

  // A player who alt-tabs away comes back to a paused run, not a lost one: unpaused, 50 life
  // would drain in 50 s and the offer run out 11.75 s later.
  const float life = Lifebar_Script::HP;
  Run(70.0);
  EXPECT_EQ(Lifebar_Script::HP, life);
  EXPECT_TRUE(PauseMenuShown());
  EXPECT_TRUE(gameOvers.empty());
}

INSTANTIATE_TEST_SUITE_P(Focus, GameOverFocusTest,
                         ::testing::Values(FocusCase{"StartingUp", RunState::StartingUp, true},
                                           FocusCase{"Running", RunState::Running, true},
                                           FocusCase{"AlreadyPaused", RunState::Paused, false},
                                           FocusCase{"CountingIn", RunState::CountingIn, false},
                                           FocusCase{"Lost", RunState::Lost, false},
                                           FocusCase{"Over", RunState::Over, false}),
                         CaseName{});

class GameOverLeavePausedTest : public GameOverTest,
                                public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(GameOverLeavePausedTest, StopsTheMusicAndTheNextRunStartsUnfrozen) {
  const LeaveCase& c = GetParam();
  StartRun();
  ContinueScreen::canContinue = false;  // as after a continue earlier in the run
  Press("PauseButton");
  ASSERT_TRUE(PauseMenuShown());
  Press(c.button);  // asks
  Press(c.button);  // leaves
  EXPECT_EQ(world().sceneName(), c.scene);
  EXPECT_EQ(Posts("Stop_Songs"), 1u);
  EXPECT_TRUE(ContinueScreen::canContinue);
  EXPECT_TRUE(Running());

  PlayNextRun();
  EXPECT_TRUE(Running());
  EXPECT_FALSE(PauseMenuShown());
  EXPECT_TRUE(ObstaclesMoveIn(4));
}

// Leaving a paused run loses it, so the first press only asks: the button reads TAP AGAIN and
// the hint says what is lost; the other button asks about itself instead, and resuming forgets
// the question (the next pause shows the menu as it was).
TEST_P(GameOverLeavePausedTest, TheFirstPressAsksAndResumingForgetsTheQuestion) {
  const LeaveCase& c = GetParam();
  const std::string other =
      c.button == std::string("PauseRestartButton") ? "PauseMainMenuButton" : "PauseRestartButton";
  auto label = [&](const std::string& button) {
    engine::SceneObject* o = world().FindIncludingInactive(button + " Label");
    return o ? o->GetComponent<engine::Text>()->text : "(no " + button + " Label)";
  };
  auto hint = [&] {
    engine::SceneObject* o = world().FindIncludingInactive("PauseHint");
    return o ? o->GetComponent<engine::Text>()->text : "(no hint)";
  };
  StartRun();
  Press("PauseButton");
  ASSERT_TRUE(PauseMenuShown());
  const std::string before = label(c.button), otherBefore = label(other);
  Press(c.button);
  EXPECT_EQ(world().sceneName(), scenes::kGameScene);
  EXPECT_TRUE(PauseMenuShown());
  EXPECT_EQ(label(c.button), GameOver::kAskAgain);
  EXPECT_EQ(hint(), GameOver::kAskHint);
  Press(other);  // now that one asks
  EXPECT_TRUE(PauseMenuShown());
  EXPECT_EQ(label(c.button), before);
  EXPECT_EQ(label(other), GameOver::kAskAgain);
  Press("ResumeButton");
  EXPECT_EQ(label(other), otherBefore);
  EXPECT_EQ(hint(), "Esc resumes");
  EXPECT_EQ(Posts("Stop_Songs"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Leave, GameOverLeavePausedTest,
    ::testing::Values(LeaveCase{"Restart", "PauseRestartButton", scenes::kGameScene},
                      LeaveCase{"MainMenu", "PauseMainMenuButton", scenes::kMainMenuScene}),
    CaseName{});

}  // namespace
