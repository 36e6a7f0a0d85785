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
//
// When: a gesture is judged at its own instant (its Time, on the input clock), not at the frame
// that noticed it. Every obstacle is taken where it was then: where the last physics step left
// it, moved along its lane by its velocity for the scaled time from that step to the gesture
// (back for a gesture before the step, forward for one after). The candidates, the choice of
// the lowest, the lane check and the grade all read those places, so the same gesture at the
// same instant grades the same at any frame rate. Nothing is judged while the game is frozen
// (time scale 0: paused, the continue offer, a count-in, the game-over screen).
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
  // Judges one gesture at screen position pos (pixels), at `time` on the input clock (without
  // it: the frame's time).
  void ProcessNewInput(InputType inputType, engine::Vec2 pos);
  void ProcessNewInput(InputType inputType, engine::Vec2 pos, double time);

  // The last hit's timing: the gesture's time (input clock), the obstacle's height above the
  // zone's centre at that instant (world units; negative: below), and its speed down the lane
  // (world units per scaled second). lateSeconds() = -offset / speed: how late the gesture
  // came against the instant the obstacle's centre was at the zone's centre.
  struct Judgement {
    double time = 0;
    float offset = 0;
    float speed = 0;
    InputGrade grade = InputGrade::GOOD;
    double lateSeconds() const {
      return speed > 0 ? -static_cast<double>(offset) / static_cast<double>(speed) : 0.0;
    }
  };
  const Judgement& lastJudgement() const { return lastJudgement_; }
  // Where `obstacle`'s object was (world units) at scaled time `scaledTime`.
  engine::Vec2 PositionAt(const ObjectSuperClass& obstacle, double scaledTime) const;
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
  // ProcessNewInput's steps; a gesture nothing wants is a miss only when missWhenNone.
  void Judge(InputType inputType, engine::Vec2 pos, double time, bool missWhenNone);

  std::vector<ObjectSuperClass*> candidates_;
  Judgement lastJudgement_;
  // Obstacles this zone cleaned that have not left yet: their leaving is never a miss, whatever
  // their handled flag says (a cleaned liquid deactivates itself without setting it).
  std::vector<engine::Handle<ObjectSuperClass>> cleaned_;
  bool warnedNoGradeArea_ = false;
};
