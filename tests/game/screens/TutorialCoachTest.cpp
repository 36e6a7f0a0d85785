// A first launch's tutorial in the real game scene, as the player meets it: the hand shows the
// gesture over the obstacle's lane while the obstacle is still on its way, a banner names it,
// a clean (a real tap at the obstacle in the zone) is acknowledged, and the tutorial pauses.
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Text.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/TutorialCoach.h"

namespace {

class TutorialCoachTest : public ScreensFixture {
 protected:
  // A first launch, up to the tutorial piece's first beat.
  void StartTutorial() {
    settings().SetInt("TutorialDone", 0);
    EnterMenu();
    gm()->ChangeScene(scenes::kGameScene);
    Run(GameManager::kSetupDelayReal + 0.02);
    Run(GameManager::kIntroDelay + 0.05);
    ASSERT_EQ(gm()->GetCurrentPhase(), Phase::TUTORIAL);
    sound.Fire(CurrentPiece(), MusicController::kEntry);
    sound.Fire(CurrentPiece(), MusicController::kBeat, kBeatSeconds, 0, 60000);
  }
  engine::SceneObject* Obstacle() {
    for (const auto& holder : world().objects()) {
      engine::SceneObject* o = holder.get();
      if (!o->destroyed() && o->CompareTag(tags::kObject) && o->activeInHierarchy()) return o;
    }
    return nullptr;
  }
  engine::SceneObject* Hint() { return world().FindIncludingInactive("TutorialIndicator"); }
  std::string Words() { return Shown("TutorialBanner") ? TextOf("TutorialWords") : ""; }
  CleaningArea* Area() { return static_instance::Get(CleaningArea::current); }
};

TEST_F(TutorialCoachTest, TheHandAndTheWordsComeBeforeTheObstacleReachesTheZone) {
  StartTutorial();
  const double spawned = RunUntil([&] { return Obstacle() != nullptr; }, 3.0);
  ASSERT_GT(spawned, 0.0);
  EXPECT_FALSE(Hint()->activeSelf());
  EXPECT_EQ(Words(), "");
  const double shown = RunUntil([&] { return Hint()->activeSelf(); }, 3.0);
  ASSERT_GT(shown, 0.0);
  EXPECT_NEAR(shown - spawned, ObstacleManager::kTutorialIndicatorDelay, 2 * kTick);
  // The first lesson is a tap on the cup, still well above the cleaning area.
  engine::SceneObject* cup = Obstacle();
  ASSERT_NE(cup, nullptr);
  EXPECT_EQ(cup->GetComponent<ObjectSuperClass>()->objectType, ObjectType::TRASH);
  EXPECT_TRUE(Area()->objects.empty()) << "the hint must come before the obstacle is due";
  EXPECT_GT(cup->position().y, Area()->object().position().y + 2.0f);
  EXPECT_EQ(Words(), "TAP");
  // Over the obstacle's lane, drawn above it, and big enough to read (two units of ten).
  EXPECT_FLOAT_EQ(Hint()->position().x, cup->position().x);
  const auto* hand = Hint()->GetComponent<engine::SpriteRenderer>();
  EXPECT_GT(hand->sortingOrder, cup->GetComponent<engine::SpriteRenderer>()->sortingOrder);
  EXPECT_GE(hand->size.y, 2.0f);

  // A real tap on the cup once it is in the zone: acknowledged, then the words go.
  ASSERT_GT(RunUntil([&] { return !Area()->objects.empty(); }, 8.0), 0.0);
  Run(0.2);
  const engine::Vec2 at = engine::Camera::main()->WorldToScreen(cup->position());
  router->PointerDown(0, at);
  Tick(2);
  router->PointerUp(0, at);
  Tick();
  EXPECT_EQ(Words(), TutorialCoach::kNice);
  EXPECT_FALSE(Hint()->activeSelf());
  Run(TutorialCoach::kAckSeconds - 0.1);
  EXPECT_EQ(Words(), TutorialCoach::kNice) << "for its whole time";

  // Then the next lesson names its gesture: a sofa, swiped up.
  ASSERT_GT(RunUntil([&] { return Hint()->activeSelf() && Words() != TutorialCoach::kNice; }, 5.0),
            0.0);
  EXPECT_EQ(Words(), "SWIPE UP");
}

TEST_F(TutorialCoachTest, AMissIsAcknowledgedAndTheTutorialPausesLikeAnyRun) {
  StartTutorial();
  ASSERT_GT(RunUntil([&] { return Hint()->activeSelf(); }, 4.0), 0.0);
  // Nobody taps: the cup goes past.
  ASSERT_GT(RunUntil([&] { return Words() == TutorialCoach::kMissed; }, 10.0), 0.0);
  EXPECT_FALSE(Hint()->activeSelf());

  // P pauses (the button shows too); the acknowledgement waits with the game.
  EXPECT_TRUE(PauseButtonShown());
  Key(engine::Key::P);
  ASSERT_TRUE(PauseMenuShown());
  Run(TutorialCoach::kAckSeconds * 2);
  EXPECT_EQ(Words(), TutorialCoach::kMissed) << "frozen with the game";
  Press("ResumeButton");
  CountInBeats();
  CountInEnds();
  EXPECT_TRUE(Running());
  Run(TutorialCoach::kAckSeconds);
  EXPECT_NE(Words(), TutorialCoach::kMissed);
}

TEST(TutorialCoachWordsTest, EachHintHasItsWords) {
  EXPECT_STREQ(TutorialCoach::WordsFor("Tap"), "TAP");
  EXPECT_STREQ(TutorialCoach::WordsFor("Up"), "SWIPE UP");
  EXPECT_STREQ(TutorialCoach::WordsFor("Down"), "SWIPE DOWN");
  EXPECT_STREQ(TutorialCoach::WordsFor("Left"), "SWIPE LEFT");
  EXPECT_STREQ(TutorialCoach::WordsFor("Right"), "SWIPE RIGHT");
  EXPECT_STREQ(TutorialCoach::WordsFor("Hold"), "");
}

}  // namespace
