/*
 * Checks the judging objects that the real scene builder makes, using the layout constants of the
 * game instead of the sizes in JudgingFixture. Set-up makes the camera, runs the builder and steps
 * once before fetching the zone. The tests then check the wiring, the grade animation, how long an
 * obstacle can be judged at top speed, and how wide a lane is for taps.
 */
#include <string>
#include <vector>

#include "JudgingFixture.h"
#include "common/StaticInstance.h"
#include "engine/LineRenderer.h"
#include "engine/World.h"
#include "game/input/DrawInput.h"
#include "game/obstacles/Object_Trash.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"

using engine::Vec2;
namespace layout = game_layout;

namespace {

// The judging part of "SampleScene" as the scene builder makes it, under the game's camera.
class GameSceneJudgingTest : public EngineFixture {
 protected:
  CleaningArea* zone = nullptr;
  std::vector<std::string> hits;

  void SetUp() override {
    EngineFixture::SetUp();
    engine::SceneObject* cam = Make("Main Camera");
    cam->SetTag(std::string(engine::Camera::kMainCameraTag));
    cam->AddComponent<engine::Camera>()->orthographicSize = layout::kCameraOrthographicSize;
    scenes::GameSceneRoots roots;
    world().BeginBuild();
    scenes::BuildJudging(world(), roots);
    world().EndBuild();
    Step(1, 0.02);
    // Read only after the step above. If it is null, the fatal assertion keeps the test body from
    // running, so tests can use zone unchecked.
    zone = static_instance::Get(CleaningArea::current);
    ASSERT_NE(zone, nullptr);
  }

  // Makes a cup at the zone's height with the game's own volume size. It does not step, so the
  // caller must run a frame before tapping, or the zone has not listed the cup yet.
  Object_Trash* Cup(float x) {
    engine::SceneObject* o = Make("Cup");
    o->SetTag(std::string(tags::kObject));
    o->SetPosition({x, layout::kCleaningAreaY});
    o->AddComponent<engine::BoxTrigger>(
        Vec2{layout::kObstacleVolumeWidth, layout::kObstacleVolumeHeight});
    o->AddComponent<engine::Body>();
    o->AddComponent<engine::Animator>();
    return o->AddComponent<Object_Trash>();
  }
  // Press and release go into separate frames, 0.04 s in all, far too short to become a hold.
  void TapWorld(float x, float y) {
    const Vec2 p = engine::Camera::main()->WorldToScreen({x, y});
    TouchDown(0, p.x, p.y);
    Step(1, 0.02);
    TouchUp(0, p.x, p.y);
    Step(1, 0.02);
  }
};

TEST_F(GameSceneJudgingTest, BuildsTheZoneTheGradeAreaTheTrailsAndTheDetectors) {
  EXPECT_EQ(zone->object().name(), "CleaningArea");
  EXPECT_EQ(zone->object().position(), (Vec2{0, layout::kCleaningAreaY}));
  engine::SceneObject* grade = world().Find("GradeArea");
  ASSERT_NE(grade, nullptr);
  auto* anim = grade->GetComponent<engine::Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(zone->gradeArea.get(), anim);
  ASSERT_NE(anim->controller(), nullptr);
  for (const char* p : {"SpeedMultiplier", "Good", "Great", "Excellent"})
    EXPECT_NE(anim->controller()->FindParameter(p), nullptr) << p;
  EXPECT_FLOAT_EQ(anim->GetFloat("SpeedMultiplier"), 1.0f);

  auto* trails = world().FindComponent<DrawInput>();
  ASSERT_NE(trails, nullptr);
  EXPECT_TRUE(trails->tap);
  EXPECT_TRUE(trails->hold);
  EXPECT_TRUE(trails->swipe);
  EXPECT_NE(world().FindComponent<SwipeDetector>(), nullptr);
  EXPECT_NE(world().FindComponent<TouchNHoldDetector>(), nullptr);
}

TEST_F(GameSceneJudgingTest, TheGradeWordPlaysItsTriggerAndReturnsToIdle) {
  auto* anim = world().Find("GradeArea")->GetComponent<engine::Animator>();
  EXPECT_EQ(anim->currentStateName(), "Idle");
  anim->SetTrigger("Great");
  Step(1, 0.02);
  EXPECT_EQ(anim->currentStateName(), "Great");
  // One second in total, so the word's state has to finish and fall back to Idle within that time.
  Step(60, 1.0 / 60.0);
  EXPECT_EQ(anim->currentStateName(), "Idle");
}

// An obstacle overlaps the zone while its centre is within (zone + obstacle height) / 2 of the
// zone's centre. The fastest lanes, ETERNALLOOP's at 160 beats per minute, still leave it
// there for 150 ms or more.
TEST_F(GameSceneJudgingTest, TheZoneHoldsAnObstacleForAFairWindowAtTheFastestLanes) {
  const auto* volume = zone->object().GetComponent<engine::BoxTrigger>();
  ASSERT_NE(volume, nullptr);
  const float beat = 60.0f / 160.0f;
  const float fastest = beat / 3.0f + layout::kLaneLength / (1.0f * beat);  // 26.8 u/s
  // From first to last contact the centre travels the full sum of both heights, half of it on each
  // side of the zone's centre. At 26.8 units a second, 0.15 s needs a sum of about 4.02 units.
  const float window = (volume->size().y + layout::kObstacleVolumeHeight) / fastest;
  EXPECT_GE(window, 0.15f);
  // The zone is centred on x = 0, so it must reach half an obstacle width beyond the outer lane on
  // both sides. This relies on kLaneX[2] being the lane farthest from the middle.
  EXPECT_GE(volume->size().x, 2 * layout::kLaneX[2] + layout::kObstacleVolumeWidth)
      << "every lane's obstacle is inside";
}

TEST_F(GameSceneJudgingTest, ATapOnTheObstaclesPictureIsInItsLaneAndOneBesideItIsNot) {
  for (int lane = 0; lane < layout::kLaneCount; ++lane) {
    const float x = layout::kLaneX[lane];
    Object_Trash* cup = Cup(x);
    Step(1, 0.02);
    // The picture reaches 0.9 to each side, so 1.0 is just outside and 0.85 just inside. The
    // scene's lane limit must therefore lie between those two, wider than the 0.3 in
    // CleaningAreaTest. This tap has to leave the cup untouched, because the next one uses the
    // same cup.
    TapWorld(x + 1.0f, layout::kCleaningAreaY);  // beside the 1.8-wide picture
    EXPECT_FALSE(cup->GetWasDisabled()) << "lane " << lane;
    TapWorld(x - 0.85f, layout::kCleaningAreaY + 0.5f);  // on its edge
    EXPECT_TRUE(cup->GetWasDisabled()) << "lane " << lane;
    // Removed at once so that the next lane starts with its own cup as the only candidate.
    world().DestroyImmediate(&cup->object());
  }
}

}  // namespace
