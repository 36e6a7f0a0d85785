/*
 * Turns gameplay events into animator triggers and parameters, and clip events into changes of the
 * sprite's drawing order. Up and down swipes and misses fire their trigger at once, whereas a
 * sideways swipe and a DRUNK hit are only noted and then joined in AfterFrame. These reactions
 * wait for canChangeAnimation, which EveryFrame turns on after the intro; the beat parameters and
 * the clip events do not depend on it.
 */
#include "game/player/Player_AnimationController.h"

#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/input/SwipeDetector.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/state/RunState.h"

namespace {
constexpr engine::LogTopic kLog{"player"};
constexpr const char* kAnimationSpeed = "AnimationSpeed";
constexpr const char* kBeatSpeed = "BeatSpeed";
}  // namespace

void Player_AnimationController::Created() {
  anim = object().GetComponent<engine::Animator>();
  engine::Animator* a = anim.get();
  if (!a) {
    kLog.Warning("Player_AnimationController on '" + object().name() +
                 "' found no Animator, so the cleaner will not move; add an Animator to "
                 "the player character before this component");
    return;
  }
  // Without a skin the Animator keeps the controller it already has.
  if (auto skin = RunState::GetPlayerSkin()) a->SetController(std::move(skin));
  a->SetEventListener(this, [this](const std::string& event) { ClipEvent(event); });
  canChangeAnimation = false;
  a->SetFloat(kBeatSpeed, 1.0f);
  a->SetFloat(kAnimationSpeed, 1.0f);
}

void Player_AnimationController::Started() {
  // Destroyed removes these same pairs of channel and handler, so a subscription added here needs
  // its counterpart there.
  CleaningArea::OnHit.Subscribe(this, &Player_AnimationController::CleaningArea_OnHit);
  CleaningArea::OnMiss.Subscribe(this, &Player_AnimationController::CleaningArea_OnMiss);
  SwipeDetector::OnSwipe.Subscribe(this, &Player_AnimationController::SwipeDetector_OnSwipe);
  // Looked up again, so triggers and parameters also reach an Animator added since Created.
  anim = object().GetComponent<engine::Animator>();
  MusicController::onBeat.Subscribe(this, &Player_AnimationController::UpdateBeatSpeed);
  if (engine::Animator* a = anim.get()) a->SetFloat(kAnimationSpeed, 1.0f);
}

void Player_AnimationController::Destroyed() {
  CleaningArea::OnHit.Unsubscribe(this, &Player_AnimationController::CleaningArea_OnHit);
  CleaningArea::OnMiss.Unsubscribe(this, &Player_AnimationController::CleaningArea_OnMiss);
  SwipeDetector::OnSwipe.Unsubscribe(this, &Player_AnimationController::SwipeDetector_OnSwipe);
  MusicController::onBeat.Unsubscribe(this, &Player_AnimationController::UpdateBeatSpeed);
}

void Player_AnimationController::EveryFrame() {
  // A one-way switch: once on, the time is no longer compared.
  if (!canChangeAnimation && world().time().timeSinceSceneLoad > WaitToChangeAnimation)
    canChangeAnimation = true;
}

void Player_AnimationController::CleaningArea_OnMiss(ObjectType obj, InputType /*inputType*/) {
  if ((obj == ObjectType::TABLE || obj == ObjectType::SOFA) && canChangeAnimation)
    if (engine::Animator* a = anim.get()) a->SetTrigger("Hit");
}

void Player_AnimationController::CleaningArea_OnHit(ObjectType obj, InputGrade /*grade*/) {
  if (obj == ObjectType::DRUNK && canChangeAnimation) swipedDrunk = true;
}

void Player_AnimationController::SwipeDetector_OnSwipe(const SwipeData& obj) {
  if (!canChangeAnimation) return;
  engine::Animator* a = anim.get();
  switch (obj.Direction) {
    case InputType::SWIPE_UP:
      if (a) a->SetTrigger("Jump");
      break;
    case InputType::SWIPE_DOWN:
      if (a) a->SetTrigger("Slide");
      break;
    case InputType::SWIPE_LEFT:
      swipedDrunkSide = -1;
      break;
    // Takes every direction not listed above, so a value added to InputType would count as a right
    // swipe unless it gets its own case.
    default:
      swipedDrunkSide = 1;
      break;
  }
}

// After the detectors and the cleaning area have raised everything for the frame, so the swipe
// and the DRUNK hit it made are both in, in whichever order their channels called us.
void Player_AnimationController::AfterFrame() {
  if (!canChangeAnimation) return;
  // Both halves are needed, but they need not come from the same frame: a left swipe in frame 10
  // and a DRUNK hit in frame 12 play SwipeLeft at the end of frame 12.
  if (swipedDrunk && swipedDrunkSide != 0) {
    if (engine::Animator* a = anim.get())
      a->SetTrigger(swipedDrunkSide < 0 ? "SwipeLeft" : "SwipeRight");
    // The side is used up here, so a second DRUNK hit needs a new sideways swipe before it plays
    // anything.
    swipedDrunkSide = 0;
  }
  // Cleared even when no side was recorded, so a hit does not wait for a swipe in a later frame.
  swipedDrunk = false;
}

void Player_AnimationController::UpdateBeatSpeed(const MusicData& data) {
  const float d = data.BeatDuration();
  engine::Animator* a = anim.get();
  if (!a) return;
  const float obstacleSpeed = RunState::GetObstaclesSpeed();
  // An obstacle speed of 1.8 plays at normal rate; 2.7 gives 1.5.
  a->SetFloat(kAnimationSpeed, obstacleSpeed / 1.8f);
  // A beat of 0.5 s gives 1 and one of 0.4 s gives 1.25. The test keeps a zero duration from
  // dividing and falls back to 0.5, the value for a beat of 1 s.
  a->SetFloat(kBeatSpeed, d > 0.0f ? (1.0f / d) * 0.5f : 0.5f);
}

// ---------------------------------------------------------------- drawing order

float Player_AnimationController::RoutineSpeed() const {
  const float speed = RunState::GetObstaclesSpeed();
  return speed > 0.0f ? speed : 1.0f;
}

void Player_AnimationController::SetSortingOrder(int order) {
  // The renderer is looked up on each call, and an object without one is left alone.
  if (auto* sprite = object().GetComponent<engine::SpriteRenderer>()) sprite->sortingOrder = order;
}

engine::Routine Player_AnimationController::JumpRoutine() {
  SetSortingOrder(kFrontSortingOrder);
  co_await engine::WaitSeconds{1.25f / RoutineSpeed()};
  SetSortingOrder(kJumpBehindSortingOrder);
  co_await engine::WaitSeconds{0.75f / RoutineSpeed()};
  SetSortingOrder(kFrontSortingOrder);
}

engine::Routine Player_AnimationController::SlideRoutine() {
  SetSortingOrder(kSlideSortingOrder);
  // As long as both parts of a jump together (1.25 + 0.75): at speed 2.5 this is 0.8 s.
  co_await engine::WaitSeconds{2.0f / RoutineSpeed()};
  SetSortingOrder(kFrontSortingOrder);
}

// A new jump or slide takes over the drawing order from the one still running.
void Player_AnimationController::ClipEvent(const std::string& event) {
  if (event == kJumpEvent) {
    // The old routine has to stop first, or it would wake in the middle of the new one and
    // overwrite its order: a jump's step to 3 could land during a slide that should stay at 5.
    // Stopping it early leaves its last order in place, which the new routine then replaces with
    // its own.
    StopRoutine(sortingRoutine_);
    sortingRoutine_ = StartRoutine(JumpRoutine());
  } else if (event == kSlideEvent) {
    StopRoutine(sortingRoutine_);
    sortingRoutine_ = StartRoutine(SlideRoutine());
  }
}
