/*
 * Loads the full game scene and checks that the objects, start values and animator parameters used
 * by the scoring code are there. SetUp installs the recording leaderboard before the scene loads,
 * then runs three frames before the test looks at anything. The test goes from looking at the
 * resting scene to calling the score, and ends by scanning the log those calls and the scene load
 * left behind.
 */
#include "engine/SpriteRenderer.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/RecordingLeaderboard.h"
#include "game/scoring/Score.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"

namespace {

// The real "SampleScene": every object the score and the life bar look up by name is there,
// with the values they expect, so neither warns about a missing piece.
class ScoringInGameSceneTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    platform::LeaderboardService::SetClient(&board);
    scenes::RegisterAll(world());
    world().LoadSceneNow(scenes::kGameScene);
    Step(3);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    platform::LeaderboardService::Reset();
  }
  RecordingLeaderboard board;
};

TEST_F(ScoringInGameSceneTest, TheSceneHoldsWhatTheScoreAndTheBarLookUp) {
  Score* score = Score::score.get();
  Lifebar_Script* bar = Lifebar_Script::lifebar_script.get();
  ASSERT_NE(score, nullptr);
  ASSERT_NE(bar, nullptr);

  auto* slider = bar->object().GetComponent<engine::Slider>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->minValue(), 0.0f);
  EXPECT_EQ(slider->maxValue(), 100.0f);
  EXPECT_FALSE(slider->IsInteractable());
  ASSERT_TRUE(bar->HandleAnimator);

  auto* glow = world().Find("CleaningAreaStart")->GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->color.a, 0.0f);

  ASSERT_TRUE(score->topPanel);
  EXPECT_NE(score->topPanel->FindChild("Combo"), nullptr);
  EXPECT_NE(score->topPanel->FindChild("Combo Back"), nullptr);
  for (const char* name : {"Current Score", "Current Score Back", "Max Score", "Max Score Back"})
    EXPECT_NE(world().Find(name), nullptr) << name;
  EXPECT_EQ(world().Find("Max Score")->GetComponent<engine::Text>()->text, "HIGHSCORE\n0");

  // The notice starts hidden, so the search has to include inactive objects.
  engine::SceneObject* notice = world().FindIncludingInactive("NewHighscoreText");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->activeInHierarchy());

  // The stage animator is checked only after this call, and it must know the parameters "Music 1"
  // to "Music 3".
  score->SetupStageUI();
  ASSERT_TRUE(score->stageAnim);
  for (int music = 1; music <= 3; ++music) {
    EXPECT_NE(score->stageAnim->controller()->FindParameter("Music " + std::to_string(music)),
              nullptr)
        << music;
  }

  // A hit, a miss and a stage change run the score's live paths, so that a lookup failing there is
  // logged before the scan.
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);
  score->Miss(ObjectType::TRASH, InputType::TAP);
  score->NextStage(1);
  Step(1);
  for (const auto& line : engine::Log::Captured()) {
    // Above Info level, a line fails if it contains either name anywhere, so "Max Score" in a
    // warning counts too.
    if (line.level == engine::LogLevel::Info) continue;
    EXPECT_EQ(line.text.find("Score"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("Lifebar_Script"), std::string::npos) << line.text;
  }
  // The board was in place before the load, so this covers the whole test: one init, and none
  // added by the stage change.
  EXPECT_EQ(board.inits.size(), 1u);
}

}  // namespace
