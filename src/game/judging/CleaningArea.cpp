#include "game/judging/CleaningArea.h"

#include <algorithm>
#include <cmath>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/state/RunState.h"

namespace {
constexpr engine::LogTopic kLog{"judging"};
}  // namespace

engine::Handle<CleaningArea> CleaningArea::current;
EventChannel<ObjectType, InputType> CleaningArea::OnMiss;
EventChannel<ObjectType, InputGrade> CleaningArea::OnHit;
EventChannel<engine::SceneObject*> CleaningArea::OnObjectEnterCleaningArea;
EventChannel<engine::SceneObject*> CleaningArea::OnObjectExitCleaningArea;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  CleaningArea::current.reset();
  RunState::cleaningArea.reset();
});

constexpr std::string_view kGradeAreaName = "GradeArea";
constexpr std::string_view kSpeedMultiplier = "SpeedMultiplier";
// At lane speed 2.5 the grade animation plays at its authored rate.
constexpr float kGradeSpeedUnit = 2.5f;

using ObstacleList = std::vector<engine::Handle<ObjectSuperClass>>;

// The entry whose obstacle sits on `obj`, by identity: an obstacle whose object is being
// destroyed no longer answers GetComponent, but its entry must still go.
ObstacleList::iterator FindByObject(ObstacleList& list, const engine::SceneObject* obj) {
  return std::find_if(list.begin(), list.end(), [obj](const engine::Handle<ObjectSuperClass>& h) {
    const ObjectSuperClass* o = h.get();
    return o && &o->object() == obj;
  });
}

// Drops entries whose obstacle no longer exists, so the lists never grow past what is inside.
void DropDead(ObstacleList& list) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const engine::Handle<ObjectSuperClass>& h) {
                              const ObjectSuperClass* o = h.get();
                              return !o || o->destroyed();
                            }),
             list.end());
}
}  // namespace

void CleaningArea::Created() {
  // Room for a crowded zone: judging and listing then never allocate during play.
  objects.reserve(32);
  cleaned_.reserve(32);
  candidates_.reserve(32);
  // The spawner, below the judging, finds the area in use through the run state.
  if (static_instance::Claim(current, this)) RunState::cleaningArea = this;
}

void CleaningArea::Started() {
  if (engine::Animator* grade = GradeAnimator()) grade->SetFloat(kSpeedMultiplier, 1.0f);
  TouchNHoldDetector::OnTap.Subscribe(this, &CleaningArea::TouchNHoldDetector_OnTap);
  TouchNHoldDetector::OnHold.Subscribe(this, &CleaningArea::TouchNHoldDetector_OnHold);
  SwipeDetector::OnSwipe.Subscribe(this, &CleaningArea::SwipeDetector_OnSwipe);
  objects.clear();
}

void CleaningArea::Destroyed() {
  TouchNHoldDetector::OnTap.Unsubscribe(this, &CleaningArea::TouchNHoldDetector_OnTap);
  TouchNHoldDetector::OnHold.Unsubscribe(this, &CleaningArea::TouchNHoldDetector_OnHold);
  SwipeDetector::OnSwipe.Unsubscribe(this, &CleaningArea::SwipeDetector_OnSwipe);
}

void CleaningArea::Deactivated() {
  // An inactive zone hears no leaving (the physics layer tells only the side still active), so
  // what it listed would go stale; whatever is inside when it comes back enters afresh.
  objects.clear();
  cleaned_.clear();
}

void CleaningArea::EveryFrame() {
  // The key K: clean the lowest TAP obstacle wherever it is (the lane check is skipped in a
  // frame in which K went down), or miss (NONE, TAP) when there is none.
  const engine::Input& input = world().input();
  if (input.GetKeyDown(engine::Key::K))
    ProcessNewInput(InputType::TAP, {0.0f, 0.0f}, input.GetKeyTime(engine::Key::K));
}

// ------------------------------------------------------------------------------ the hooks

void CleaningArea::TouchNHoldDetector_OnTap(const TouchData& data) {
  ProcessNewInput(InputType::TAP, data.Position, data.Time);
}

void CleaningArea::TouchNHoldDetector_OnHold(const TouchData& data) {
  ProcessNewInput(InputType::HOLD, data.Position, data.Time);
}

void CleaningArea::SwipeDetector_OnSwipe(const SwipeData& data) {
  // Judged where the swipe was recognised.
  // A stroke that goes on in a direction it already swiped may clean another obstacle that
  // wants it, but finding none is no miss.
  Judge(data.Direction, data.StartPosition, data.Time, !data.Continued);
}

void CleaningArea::TriggerEnter(engine::BoxTrigger& other) {
  engine::SceneObject& obj = other.object();
  if (!obj.CompareTag(tags::kObject)) return;
  auto* obstacle = obj.GetComponent<ObjectSuperClass>();
  if (!obstacle) {
    kLog.Warning("CleaningArea met '" + obj.name() +
                 "', which is tagged \"Object\" but has no obstacle component; give it one "
                 "or another tag");
    return;
  }
  // A fresh trip: whatever an earlier trip of this pooled obstacle left in the record is over.
  auto done = FindByObject(cleaned_, &obj);
  if (done != cleaned_.end()) cleaned_.erase(done);
  if (FindByObject(objects, &obj) != objects.end()) return;
  DropDead(objects);
  objects.emplace_back(obstacle);
  OnObjectEnterCleaningArea.Raise(&obj);
}

void CleaningArea::TriggerExit(engine::BoxTrigger& other) {
  engine::SceneObject& obj = other.object();
  if (!obj.CompareTag(tags::kObject)) return;
  auto listed = FindByObject(objects, &obj);
  if (obj.destroyed()) {
    // Torn down with its scene, not played past: forget it quietly. A miss here would reach
    // the game controller (which outlives the scene) in the middle of a scene load.
    if (listed != objects.end()) objects.erase(listed);
    auto done = FindByObject(cleaned_, &obj);
    if (done != cleaned_.end()) cleaned_.erase(done);
    return;
  }
  auto* obstacle = obj.GetComponent<ObjectSuperClass>();
  if (!obstacle) return;

  bool cleanedHere = false;
  auto done = FindByObject(cleaned_, &obj);
  if (done != cleaned_.end()) {
    cleaned_.erase(done);
    cleanedHere = true;
  }
  if (!cleanedHere && !obstacle->GetWasDisabled()) {
    // The miss cue, where the grades pop: a miss is said as plainly as a hit.
    if (engine::Animator* anim = GradeAnimator()) anim->SetTrigger(kMissTrigger);
    OnMiss.Raise(obstacle->objectType, InputType::NONE);
  }

  // A miss handler may have changed the list; look again.
  listed = FindByObject(objects, &obj);
  if (listed != objects.end()) {
    objects.erase(listed);
    OnObjectExitCleaningArea.Raise(&obj);
  }
}

// ------------------------------------------------------------------------------ judging

const std::vector<ObjectSuperClass*>& CleaningArea::GetObjectsForInput(InputType inputType) {
  candidates_.clear();
  for (const auto& h : objects) {
    ObjectSuperClass* o = h.get();
    if (!o || o->destroyed()) continue;
    if (o->GetInputType() == inputType) candidates_.push_back(o);
  }
  return candidates_;
}

engine::Vec2 CleaningArea::PositionAt(const ObjectSuperClass& obstacle, double scaledTime) const {
  const engine::SceneObject& obj = obstacle.object();
  const engine::Vec2 at = obj.position();
  const auto* body = obj.GetComponent<engine::Body>();
  if (!body) return at;
  const auto since = static_cast<float>(scaledTime - world().time().physicsTime);
  return at + body->velocity() * since;
}

void CleaningArea::ProcessNewInput(InputType inputType, engine::Vec2 pos) {
  ProcessNewInput(inputType, pos, world().input().frameTime());
}

void CleaningArea::ProcessNewInput(InputType inputType, engine::Vec2 pos, double time) {
  Judge(inputType, pos, time, true);
}

void CleaningArea::Judge(InputType inputType, engine::Vec2 pos, double time, bool missWhenNone) {
  const engine::Time& clock = world().time();
  // Frozen: the screen in front has the player's attention; nothing here changes.
  if (clock.timeScale <= 0.0f) return;
  const std::vector<ObjectSuperClass*>& candidates = GetObjectsForInput(inputType);
  if (candidates.empty()) {
    if (missWhenNone) OnMiss.Raise(ObjectType::NONE, inputType);
    return;
  }

  // The lowest candidate at the gesture's instant; on equal height the one listed first stays.
  const double scaledAt = clock.ScaledAt(time);
  ObjectSuperClass* chosen = candidates.front();
  engine::Vec2 objPos = PositionAt(*chosen, scaledAt);
  for (size_t i = 1; i < candidates.size(); ++i) {
    const engine::Vec2 p = PositionAt(*candidates[i], scaledAt);
    if (p.y < objPos.y) {
      objPos = p;
      chosen = candidates[i];
    }
  }

  if (!world().input().GetKeyDown(engine::Key::K)) {
    engine::Vec2 touchPos;
    if (inputType == InputType::TAP || inputType == InputType::HOLD) {
      const engine::Camera* camera = engine::Camera::main();
      if (!camera) {
        kLog.Error(
            "CleaningArea has no camera to turn the touch into world units, so the tap or hold "
            "was not judged; give the scene a Camera tagged \"MainCamera\"");
        return;
      }
      touchPos = camera->ScreenToWorld(pos);
    }
    if (!CheckIfTouchIsInLane(inputType, objPos, touchPos)) return;  // nothing at all
  }

  const InputGrade grade = calculateGrade(objPos);
  const auto* body = chosen->object().GetComponent<engine::Body>();
  lastJudgement_ = {time, objPos.y - object().position().y,
                    body ? std::fabs(body->velocity().y) : 0.0f, grade};
  // Recorded before the raise: an obstacle that leaves during it, or when its reaction
  // deactivates it, has been cleaned and is no miss.
  const engine::Handle<ObjectSuperClass> hit(chosen);
  DropDead(cleaned_);
  cleaned_.push_back(hit);
  OnHit.Raise(chosen->objectType, grade);

  // The raise may have destroyed or moved anything: go by the handle from here.
  ObjectSuperClass* obstacle = hit.get();
  if (!obstacle || obstacle->destroyed()) return;
  auto listed = FindByObject(objects, &obstacle->object());
  if (listed != objects.end()) objects.erase(listed);
  obstacle->Interact();
}

bool CleaningArea::CheckIfTouchIsInLane(InputType inputType, engine::Vec2 objPos,
                                        engine::Vec2 touchPos) const {
  if (inputType != InputType::TAP && inputType != InputType::HOLD) return true;
  // Only the sideways offset counts: a tap far above or below is still in the lane.
  return std::fabs(objPos.x - touchPos.x) <= touchDeadZone;
}

InputGrade CleaningArea::calculateGrade(engine::Vec2 pos) {
  const float d = std::fabs(object().position().y - pos.y);
  InputGrade grade;
  std::string_view trigger;
  if (d >= good) {
    grade = InputGrade::GOOD;
    trigger = "Good";
  } else if (d >= great) {
    grade = InputGrade::GREAT;
    trigger = "Great";
  } else {
    grade = InputGrade::EXCELLENT;
    trigger = "Excellent";
  }
  // The animation starts before anyone hears of the hit.
  if (engine::Animator* anim = GradeAnimator()) anim->SetTrigger(trigger);
  return grade;
}

void CleaningArea::updateGradeSpeed(float speed) {
  if (engine::Animator* anim = GradeAnimator())
    anim->SetFloat(kSpeedMultiplier, speed / kGradeSpeedUnit);
}

engine::Animator* CleaningArea::GradeAnimator() {
  if (engine::Animator* anim = gradeArea.get()) return anim;
  if (engine::SceneObject* obj = world().Find(kGradeAreaName)) {
    gradeArea = obj->GetComponent<engine::Animator>();
    if (engine::Animator* anim = gradeArea.get()) return anim;
  }
  if (!warnedNoGradeArea_) {
    warnedNoGradeArea_ = true;
    kLog.Warning(
        "CleaningArea finds no active \"GradeArea\" with an Animator, so hits play no grade "
        "animation; add one to the scene");
  }
  return nullptr;
}
