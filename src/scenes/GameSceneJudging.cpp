#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/LineRenderer.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "game/input/DrawInput.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/judging/CleaningArea.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"

namespace scenes {
namespace {

namespace layout = game_layout;

// The judging volume. An obstacle (volume height 1.4) is listed while its centre is within
// (H + 1.4) / 2 of the zone's centre, so it can be judged for (H + 1.4) / speed seconds. The
// fastest lanes are ETERNALLOOP's (speed divisor 1): speed = b / 3 + 10 / b, which is 26.8 world
// units per second at 160 beats per minute (b = 0.375 s). H = 2.8 keeps an obstacle inside for
// 4.2 / 26.8 = 157 ms there, 208 ms at 120 bpm, 312 ms in HARD at 160 bpm; the tutorial's slow
// lanes (1.42 u/s at 120 bpm) get about 3 s. The grades themselves sit in the middle: GOOD from
// 0.3 off the centre, EXCELLENT within 0.15.
constexpr float kJudgingVolumeHeight = layout::kCleaningAreaHeight;
// Across the whole screen: every lane's obstacle is inside whatever its side.
constexpr float kJudgingVolumeWidth = layout::kWorldWidth;
// A tap or hold anywhere on the obstacle's picture (1.8 wide) is in its lane; lanes are 2.5
// apart, so a tap can never reach the next lane's obstacle.
constexpr float kTouchDeadZone = layout::kObstacleSpriteSize * 0.5f;

// The grade feedback floats above the zone, clear of the obstacles being judged.
// Under the zone, where the obstacles have already been judged: a word above it would cover
// the next obstacle coming in.
constexpr float kGradeAreaY = layout::kCleaningAreaY - kJudgingVolumeHeight * 0.5f - 0.7f;
constexpr int kFeedbackSortingOrder = 20;
// Where the trails wait before the first gesture: below the screen.
constexpr engine::Vec2 kOffScreen{0.0f, layout::kScreenBottomY - 20.0f};

// "GradeArea": hidden while idle; each trigger pops its word up and fades it out. The float
// "SpeedMultiplier" (lane speed / 2.5, set on the first beat of every piece) runs the pop
// faster as the lanes get faster, so the word is gone before the next obstacle arrives.
std::shared_ptr<const engine::AnimatorController> GradeAreaController() {
  auto c = std::make_shared<engine::AnimatorController>("GradeArea");
  c->AddFloat("SpeedMultiplier", 1.0f);
  engine::AnimationClip idle("GradeIdle", 1.0f);
  idle.AddAlphaKey(0.0f, 0.0f);
  c->AddState("Idle", std::move(idle));
  struct Grade {
    const char* trigger;
    const char* sprite;
  };
  const Grade grades[] = {{"Good", "grade_good"},
                          {"Great", "grade_great"},
                          {"Excellent", "grade_excellent"},
                          {CleaningArea::kMissTrigger, "grade_miss"}};
  for (const Grade& g : grades) {
    c->AddTrigger(g.trigger);
    engine::AnimationClip pop(g.trigger, 0.6f);
    pop.AddSpriteFrame(0.0f, g.sprite);
    pop.AddScaleKey(0.0f, {0.6f, 0.6f})
        .AddScaleKey(0.12f, {1.15f, 1.15f})
        .AddScaleKey(0.25f, {1.0f, 1.0f});
    // Drifting down, away from what comes next.
    pop.AddPositionKey(0.0f, {0.0f, 0.0f}).AddPositionKey(0.6f, {0.0f, -0.35f});
    pop.AddAlphaKey(0.0f, 1.0f).AddAlphaKey(0.4f, 1.0f).AddAlphaKey(0.6f, 0.0f);
    engine::AnimatorController::State& state = c->AddState(g.trigger, std::move(pop), false);
    state.speedParameter = "SpeedMultiplier";
    // A new hit restarts the pop, also over the same word.
    c->AddAnyStateTransition(g.trigger).WhenTrigger(g.trigger);
    c->AddTransition(g.trigger, "Idle").WaitForEnd(1.0f);
  }
  c->SetDefaultState("Idle");
  return c;
}

engine::SceneObject* Marker(engine::World& world, engine::SceneObject* parent, const char* name,
                            const char* sprite, float size) {
  engine::SceneObject* marker = world.CreateObject(name, parent);
  auto* s = marker->AddComponent<engine::SpriteRenderer>(sprite, kFeedbackSortingOrder);
  s->size = {size, size};
  s->color = engine::Color{1.0f, 1.0f, 1.0f, 0.6f};
  marker->SetPosition(kOffScreen);
  return marker;
}

}  // namespace

void BuildJudging(engine::World& world, GameSceneRoots& roots) {
  (void)roots;

  // The detectors. The swipe detector reads the touches every frame; the tap and hold detector
  // after the frame, so a swipe already blocks its finger's tap or hold.
  engine::SceneObject* detectors = world.CreateObject("InputDetector");
  detectors->AddComponent<SwipeDetector>();
  detectors->AddComponent<TouchNHoldDetector>();

  engine::SceneObject* zone = world.CreateObject("CleaningArea");
  zone->SetPosition({0.0f, layout::kCleaningAreaY});
  zone->AddComponent<engine::BoxTrigger>(engine::Vec2{kJudgingVolumeWidth, kJudgingVolumeHeight});
  zone->AddComponent<CleaningArea>()->touchDeadZone = kTouchDeadZone;

  engine::SceneObject* grade = world.CreateObject("GradeArea");
  grade->SetPosition({0.0f, kGradeAreaY});
  auto* word = grade->AddComponent<engine::SpriteRenderer>("grade_good", kFeedbackSortingOrder + 1);
  word->size = {3.2f, 1.0f};
  // Only the picture shows where the word is: a run that draws nothing leaves its pop out.
  grade->AddComponent<engine::Animator>(GradeAreaController())->pictureOnly = true;

  // The input trails: a marker at the last tap, one at the last hold, a line along the last
  // swipe. Only they draw; DrawInput moves them.
  engine::SceneObject* trails = world.CreateObject("DrawInput");
  Marker(world, trails, "TapRenderer", "input_tap", 0.6f);
  Marker(world, trails, "HoldRenderer", "input_hold", 0.8f);
  engine::SceneObject* swipeObject = world.CreateObject("SwipeRenderer", trails);
  auto* line = swipeObject->AddComponent<engine::LineRenderer>();
  line->useWorldSpace = true;
  line->SetColor(engine::Color{1.0f, 1.0f, 1.0f, 0.6f});
  line->sortingOrder = kFeedbackSortingOrder;
  line->SetPositions({kOffScreen, kOffScreen});
  trails->AddComponent<DrawInput>();
}

}  // namespace scenes
