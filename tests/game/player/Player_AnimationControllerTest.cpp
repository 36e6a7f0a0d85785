#include "game/player/Player_AnimationController.h"

#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/SpriteRenderer.h"
#include "engine/animation/Animator.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/obstacles/Object_Liquid.h"
#include "game/obstacles/Object_Sofa.h"
#include "game/obstacles/Object_Table.h"
#include "game/obstacles/Object_Trash.h"
#include "game/run/GameManager.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "support/EngineFixture.h"

using engine::Key;
using engine::Vec2;
namespace layout = game_layout;

namespace {

// The judging and decor parts of "SampleScene" as the scene builds them: the real detectors and
// cleaning area under the game's camera, and the cleaner with the default skin. Gestures go in
// as touches and keys; frames are 0.05 s.
class PlayerAnimationTest : public EngineFixture {
 protected:
  static constexpr double kTick = 0.05;

  Player_AnimationController* player = nullptr;
  engine::Animator* anim = nullptr;
  GameManager* gm = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    engine::SceneObject* cam = Make("Main Camera");
    cam->SetTag(std::string(engine::Camera::kMainCameraTag));
    cam->AddComponent<engine::Camera>()->orthographicSize = layout::kCameraOrthographicSize;
    gm = Make("GameManager")->AddComponent<GameManager>();
    scenes::GameSceneRoots roots;
    world().BeginBuild();
    scenes::BuildJudging(world(), roots);
    scenes::BuildDecor(world(), roots);
    world().EndBuild();
    Step(1, kTick);
    engine::SceneObject* o = world().Find(Player_AnimationController::kObjectName);
    ASSERT_NE(o, nullptr);
    player = o->GetComponent<Player_AnimationController>();
    anim = o->GetComponent<engine::Animator>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(anim, nullptr);
  }

  // Past the intro, with nothing fired yet.
  void PastIntro() {
    while (time().timeSinceSceneLoad <= 3.0) Step(1, kTick);
    anim->ClearFiredTriggers();
  }
  void Press(engine::Key key) {
    PressKey(key);
    Step(1, kTick);
  }
  // A finger flicked 120 pixels up over the middle of the screen: one swipe.
  void FingerSwipeUp() {
    TouchDown(0, 540, 600);
    Step(1, kTick);
    TouchMove(0, 540, 720);
    Step(1, kTick);
    TouchUp(0, 540, 720);
    Step(1, kTick);
  }
  // An obstacle of kind K sitting in the middle of the zone, listed after one physics step.
  template <class K>
  K* InZone(bool right = false) {
    engine::SceneObject* o = Make("Obstacle");
    o->SetTag(std::string(tags::kObject));
    o->SetPosition({right ? layout::kLaneX[2] : layout::kLaneX[0], layout::kCleaningAreaY});
    o->AddComponent<engine::SpriteRenderer>("default_drunk_0");
    o->AddComponent<engine::BoxTrigger>(
        Vec2{layout::kObstacleVolumeWidth, layout::kObstacleVolumeHeight});
    o->AddComponent<engine::Body>();
    o->AddComponent<engine::Animator>();
    K* k = o->AddComponent<K>();
    k->SetInputType(right);
    Step(1, 0.02);
    return k;
  }
  static MusicData Beat(float seconds) {
    MusicData d;
    d.inInfo.sync.beatDuration = seconds;
    return d;
  }
  int Sorting() const {
    return player->object().GetComponent<engine::SpriteRenderer>()->sortingOrder;
  }
};

TEST_F(PlayerAnimationTest, InstallsTheSkinAndStartsAtRestInFront) {
  EXPECT_EQ(anim->controller(), GameManager::GetSkin());
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_EQ(anim->GetFloat("BeatSpeed"), 1.0f);
  EXPECT_EQ(anim->GetFloat("AnimationSpeed"), 1.0f);
  EXPECT_EQ(Sorting(), Player_AnimationController::kFrontSortingOrder);
}

TEST_F(PlayerAnimationTest, NothingFiresDuringTheIntroAndJumpFiresAfterIt) {
  while (time().timeSinceSceneLoad < 2.0) Step(1, kTick);
  FingerSwipeUp();
  Press(Key::S);
  EXPECT_FALSE(player->canChangeAnimation);
  EXPECT_TRUE(anim->FiredTriggers().empty());

  while (time().timeSinceSceneLoad < 3.0) Step(1, kTick);
  FingerSwipeUp();
  EXPECT_EQ(anim->FiredTriggers(), std::vector<std::string>{"Jump"});
  EXPECT_TRUE(anim->IsInState("Jump"));
}

TEST_F(PlayerAnimationTest, ASwipeDownThatCleansNothingStillSlides) {
  PastIntro();
  Press(Key::S);
  EXPECT_EQ(anim->FiredTriggers(), std::vector<std::string>{"Slide"});
}

TEST_F(PlayerAnimationTest, ADrunkCleanedByARightSwipePlaysSwipeRightOnceAfterTheFrame) {
  PastIntro();
  InZone<Object_DrunkGuy>(/*right=*/true);
  PressKey(Key::D);
  Step(1, kTick);
  EXPECT_EQ(anim->FiredTriggers(), std::vector<std::string>{"SwipeRight"});
  EXPECT_EQ(player->swipedDrunkSide, 0);
  EXPECT_FALSE(player->swipedDrunk);
  Step(4, kTick);
  EXPECT_EQ(anim->TriggerCount("SwipeRight"), 1);
}

TEST_F(PlayerAnimationTest, ALeftSwipeOnNothingWaitsAndTheNextDrunkHitPlaysItsOwnSide) {
  PastIntro();
  Press(Key::A);  // cleans nothing: the side is recorded, nothing plays
  EXPECT_TRUE(anim->FiredTriggers().empty());
  EXPECT_EQ(player->swipedDrunkSide, -1);

  InZone<Object_DrunkGuy>(/*right=*/true);
  Press(Key::D);
  EXPECT_EQ(anim->FiredTriggers(), std::vector<std::string>{"SwipeRight"});
}

TEST_F(PlayerAnimationTest, OnlyAMissedTableOrSofaFlinches) {
  PastIntro();
  auto leave = [&](ObjectSuperClass* o) {
    o->object().SetPosition({0.0f, 3.0f});  // out of the zone, uncleaned
    Step(1, 0.02);
  };
  leave(InZone<Object_Table>());
  EXPECT_EQ(anim->TriggerCount("Hit"), 1) << "TABLE";
  leave(InZone<Object_Sofa>());
  EXPECT_EQ(anim->TriggerCount("Hit"), 2) << "SOFA";
  leave(InZone<Object_Trash>());
  leave(InZone<Object_Liquid>());
  leave(InZone<Object_DrunkGuy>());
  // A tap on an empty zone: a gesture nothing wanted (NONE, TAP).
  const Vec2 p = engine::Camera::main()->WorldToScreen({0.0f, layout::kCleaningAreaY});
  TouchDown(0, p.x, p.y);
  Step(1, kTick);
  TouchUp(0, p.x, p.y);
  Step(2, kTick);
  EXPECT_EQ(anim->TriggerCount("Hit"), 2);
  EXPECT_EQ(anim->FiredTriggers(), (std::vector<std::string>{"Hit", "Hit"}));
}

TEST_F(PlayerAnimationTest, BeatsSetTheTwoSpeeds) {
  gm->obstaclesSpeed = 3.6f;
  MusicController::onBeat.Raise(Beat(0.5f));
  EXPECT_FLOAT_EQ(anim->GetFloat("BeatSpeed"), 1.0f);
  EXPECT_FLOAT_EQ(anim->GetFloat("AnimationSpeed"), 2.0f);
  MusicController::onBeat.Raise(Beat(0.0f));
  EXPECT_FLOAT_EQ(anim->GetFloat("BeatSpeed"), 0.5f);
  MusicController::onBeat.Raise(Beat(-1.0f));
  EXPECT_FLOAT_EQ(anim->GetFloat("BeatSpeed"), 0.5f);
}

// The jump clip starts the jump routine: at 2.5 units/s, 0.5 s in front, 0.3 s behind, then in
// front again; a slide is 0.8 s at 5.
TEST_F(PlayerAnimationTest, TheJumpAndSlideClipsMoveTheCleanerInTheDrawingOrder) {
  PastIntro();
  gm->obstaclesSpeed = 2.5f;
  Press(Key::W);  // fires "Jump"; the next frame enters the state and starts the routine
  Step(1, kTick);
  ASSERT_TRUE(anim->IsInState("Jump"));
  EXPECT_EQ(Sorting(), 7);
  StepSeconds(0.55, kTick);
  EXPECT_EQ(Sorting(), 3);
  StepSeconds(0.3, kTick);
  EXPECT_EQ(Sorting(), 7);

  Press(Key::S);
  Step(1, kTick);
  ASSERT_TRUE(anim->IsInState("Slide"));
  EXPECT_EQ(Sorting(), 5);
  StepSeconds(0.7, kTick);
  EXPECT_EQ(Sorting(), 5);
  StepSeconds(0.15, kTick);
  EXPECT_EQ(Sorting(), 7);
}

// A slide in the middle of a jump takes over: the jump's last step must not pull the cleaner
// back to the front while he is still ducking.
TEST_F(PlayerAnimationTest, ASlideMidJumpTakesOverTheDrawingOrder) {
  PastIntro();
  gm->obstaclesSpeed = 2.5f;
  Press(Key::W);
  StepSeconds(0.6, kTick);
  ASSERT_EQ(Sorting(), 3);
  Press(Key::S);
  Step(1, kTick);
  EXPECT_EQ(Sorting(), 5);
  StepSeconds(0.5, kTick);  // past the jump's own end
  EXPECT_EQ(Sorting(), 5);
}

// With the "Stage Cleared" banner, 4 s after the exit cue, once the last obstacles are cleaned.
TEST_F(PlayerAnimationTest, TheCleanerCheersAsTheStageClearedBannerComesUp) {
  PastIntro();
  MusicController::onExit.Raise();
  StepSeconds(3.9, kTick);
  EXPECT_EQ(anim->TriggerCount("Cheer"), 0);
  StepSeconds(0.15, kTick);
  EXPECT_EQ(anim->TriggerCount("Cheer"), 1);
  EXPECT_TRUE(anim->IsInState("Happy"));
  StepSeconds(0.3, kTick);
  EXPECT_EQ(player->object().GetComponent<engine::SpriteRenderer>()->sprite,
            "default_player_happy");
  StepSeconds(2.2, kTick);
  EXPECT_TRUE(anim->IsInState("Idle"));
}

}  // namespace
