#pragma once

#include <vector>

#include "common/Enums.h"
#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"
#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"

namespace engine {
class Animator;
class BoxTrigger;
class SceneObject;
}  // namespace engine
class ObjectSuperClass;

// The judging zone at the bottom of the lanes. Its object carries a trigger volume (no body);
// obstacles (tag "Object") sliding through it are listed while inside. Each gesture is judged
// against that list:
//   1. the candidates are the listed obstacles that want exactly this gesture;
//   2. none: OnMiss(NONE, gesture) and stop;
//   3. the lowest candidate is chosen (strictly lower y replaces; on a tie the one listed first
//      stays): it has travelled furthest and leaves first;
//   4. a tap or hold must lie within touchDeadZone sideways of it (0.3 in, 0.31 out), else
//      NOTHING is raised and no other candidate is tried; swipes and the key K skip this;
//   5. grade by the vertical distance from the zone's own position (>= 0.3 GOOD, >= 0.15
//      GREAT, else EXCELLENT), firing "Good", "Great" or "Excellent" on "GradeArea" first;
//   6. OnHit(kind, grade), unlist, then the obstacle's Interact().
// An obstacle that leaves unhandled raises OnMiss(kind, NONE); a listed one leaving raises
// OnObjectExitCleaningArea. Gestures arrive in screen pixels and are converted to world units
// by the main camera.
class CleaningArea : public engine::Component {
 public:
  // The one cleaning area, set when it is created; a second one removes its object.
  static engine::Handle<CleaningArea> current;

  // Obstacles now inside and not yet hit, in order of entry, no duplicates.
  std::vector<engine::Handle<ObjectSuperClass>> objects;
  // World units a tap or hold may lie sideways from the obstacle and still be in its lane.
  float touchDeadZone = 0.3f;
  // The state machine of the scene object "GradeArea": float "SpeedMultiplier", triggers
  // "Good", "Great", "Excellent".
  engine::Handle<engine::Animator> gradeArea;

  // (NONE, the gesture) for a gesture nothing wanted; (the kind, NONE) for an obstacle that
  // left unhandled.
  static EventChannel<ObjectType, InputType> OnMiss;
  // Fired on "GradeArea" when an obstacle leaves the zone uncleaned.
  static constexpr const char* kMissTrigger = "Miss";
  static EventChannel<ObjectType, InputGrade> OnHit;
  static EventChannel<engine::SceneObject*> OnObjectEnterCleaningArea;
  static EventChannel<engine::SceneObject*> OnObjectExitCleaningArea;

  void Created() override;
  void Started() override;
  void EveryFrame() override;  // the key K
  void TriggerEnter(engine::BoxTrigger& other) override;
  void TriggerExit(engine::BoxTrigger& other) override;
  void Deactivated() override;
  void Destroyed() override;

  // "SpeedMultiplier" = speed / 2.5: updateGradeSpeed(5) sets 2.
  void updateGradeSpeed(float speed);
  // Judges one gesture at screen position pos (pixels).
  void ProcessNewInput(InputType inputType, engine::Vec2 pos);
  // The listed obstacles, in list order, that still exist and want inputType. The list is the
  // zone's own reused buffer (judging allocates nothing): read it before the next call.
  const std::vector<ObjectSuperClass*>& GetObjectsForInput(InputType inputType);
  // World units. TAP and HOLD: |objPos.x - touchPos.x| <= touchDeadZone; any other: true.
  bool CheckIfTouchIsInLane(InputType inputType, engine::Vec2 objPos, engine::Vec2 touchPos) const;
  // pos in world units; fires the grade's trigger before returning it.
  InputGrade calculateGrade(engine::Vec2 pos);

  void TouchNHoldDetector_OnTap(const TouchData& data);
  void TouchNHoldDetector_OnHold(const TouchData& data);
  void SwipeDetector_OnSwipe(const SwipeData& data);

  // World units of vertical distance at which a hit is GOOD (this or more) and GREAT (this or
  // more, below good); below great it is EXCELLENT.
  static constexpr float good = 0.3f;
  static constexpr float great = 0.15f;

 private:
  engine::Animator* GradeAnimator();

  std::vector<ObjectSuperClass*> candidates_;
  // Obstacles this zone cleaned that have not left yet: their leaving is never a miss, whatever
  // their handled flag says (a cleaned liquid deactivates itself without setting it).
  std::vector<engine::Handle<ObjectSuperClass>> cleaned_;
  bool warnedNoGradeArea_ = false;
};
