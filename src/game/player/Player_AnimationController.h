#pragma once

#include <cstdint>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "game/input/SwipeData.h"
#include "game/music/MusicData.h"

namespace engine {
class Animator;
}

// Drives the cleaner's animation state machine. When created it installs the player skin
// (GameManager::GetSkin) in the Animator on its object; afterwards it only writes parameters and
// fires triggers:
//   "Jump"        every SWIPE_UP             "Slide"  every SWIPE_DOWN
//   "SwipeLeft"   after a frame in which a DRUNK was cleaned, by the side of the last left or
//   "SwipeRight"  right swipe not yet played (a swipe that cleaned nothing leaves its side
//                 recorded until a DRUNK hit plays it or another left or right swipe replaces it)
//   "Hit"         a missed TABLE or SOFA
//   "AnimationSpeed" = obstacle speed / 1.8 and "BeatSpeed" = 0.5 / beat duration, every beat
// Nothing fires, and no swipe or hit is recorded, until 2.86 s of scene time have passed (the
// intro).
//
// The jump and slide routines move the cleaner's sprite in the drawing order so that he leaps
// in front of the lanes and ducks behind what passes over him. Nothing here starts them: the skin
// clips do, through their events kJumpEvent and kSlideEvent, so a skin whose jump has no event
// keeps its drawing order.
class Player_AnimationController : public engine::Component {
 public:
  // The scene object the game scene puts it on (the screenshot report looks it up by name).
  static constexpr const char* kObjectName = "PlayerCharacter";
  static constexpr float WaitToChangeAnimation = 2.86f;
  // Clip events that start the routines.
  static constexpr const char* kJumpEvent = "JumpRoutine";
  static constexpr const char* kSlideEvent = "SlideRoutine";
  // Drawing orders of the routines. The routines end at kFrontSortingOrder, so it is also the
  // cleaner's order at rest: above the obstacles (1) and the cleaned sofa or table (3).
  static constexpr int kFrontSortingOrder = 7;
  static constexpr int kJumpBehindSortingOrder = 3;
  static constexpr int kSlideSortingOrder = 5;

  engine::Handle<engine::Animator> anim;
  bool canChangeAnimation = false;
  // A DRUNK was cleaned in this frame.
  bool swipedDrunk = false;
  // The last left or right swipe not yet played: -1 left, +1 right, 0 none.
  int32_t swipedDrunkSide = 0;

  void Created() override;
  void Started() override;
  void EveryFrame() override;
  void AfterFrame() override;
  void Destroyed() override;

  void CleaningArea_OnHit(ObjectType obj, InputGrade grade);
  void CleaningArea_OnMiss(ObjectType obj, InputType inputType);
  void SwipeDetector_OnSwipe(const SwipeData& obj);
  void UpdateBeatSpeed(const MusicData& data);

  // Order 7 for 1.25 / speed s, order 3 for 0.75 / speed s, then 7 (speed: the obstacle speed
  // when each wait begins; 2.5 units/s makes it 0.5 s in front and 0.3 s behind).
  engine::Routine JumpRoutine();
  // Order 5 for 2 / speed s, then 7.
  engine::Routine SlideRoutine();

 private:
  // The obstacle speed a routine's wait divides by. Before the first beat of the first piece
  // the speed is still 0: the wait is then taken as at speed 1 rather than never ending.
  float RoutineSpeed() const;
  void SetSortingOrder(int order);
  void ClipEvent(const std::string& event);

  engine::RoutineHandle sortingRoutine_;
};
