#include "app/run/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "app/run/PointerSink.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/Object_DrunkGuy.h"

namespace {
constexpr double kHoldSeconds = 1.0;
// How long before its deciding event a gesture's finger comes down: a tap's press, a swipe's
// touch before the stroke, a hold's rest (a hold is due once the finger has been still for the
// hold time).
constexpr double kTapLead = 0.04;
constexpr double kSwipeLead = 0.03;
constexpr double kHoldLead = kHoldSeconds + 0.01;
constexpr double kHoldAfter = 0.15;

engine::Vec2 Direction(InputType t) {
  switch (t) {
    case InputType::SWIPE_UP:
      return {0, 1};
    case InputType::SWIPE_DOWN:
      return {0, -1};
    case InputType::SWIPE_LEFT:
      return {-1, 0};
    case InputType::SWIPE_RIGHT:
      return {1, 0};
    default:
      return {0, 0};
  }
}

double LeadOf(InputType t) {
  return t == InputType::TAP ? kTapLead : t == InputType::HOLD ? kHoldLead : kSwipeLead;
}
}  // namespace

bool AutoPlayer::ParseSkill(std::string_view name, Skill& out) {
  if (name == "perfect")
    out = Skill::Perfect;
  else if (name == "good")
    out = Skill::Good;
  else if (name == "sloppy")
    out = Skill::Sloppy;
  else if (name == "idle")
    out = Skill::Idle;
  else
    return false;
  return true;
}

AutoPlayer::AutoPlayer(Skill skill, uint32_t seed) : skill_(skill), rng_(seed ^ 0x5eed5eedu) {
  occupied_.reserve(kMaxTracked);
  activeSlots_.reserve(kMaxTracked);
}

void AutoPlayer::BeforeFrame(engine::World& world, PointerSink& sink, double frameDelta) {
  ++frame_;
  now_ = world.time().realTime;
  frameDelta_ = std::max(frameDelta, 0.0);
  until_ = now_ + frameDelta_;
  const ScreenPilot::Press press = [this](engine::Vec2 at) { return PressNow(at); };
  if (!pilot_.HandleScreens(world, press)) {
    if (!CleaningArea::current)
      pilot_.PressMenuButtons(world, press);  // every player, idle too, starts a run
    else if (skill_ != Skill::Idle)
      LookAtObstacles(world);
  }
  SendDue(sink, until_);
}

void AutoPlayer::SendDue(PointerSink& sink, double until) {
  if (busyFingers_ == 0) return;
  // In time order across fingers (a frame rarely holds more than two or three events).
  for (;;) {
    int best = -1;
    double bestTime = 0;
    for (int i = 0; i < kFingers; ++i) {
      const Finger& f = fingers_[static_cast<size_t>(i)];
      if (!f.busy()) continue;
      const double t = f.time[static_cast<size_t>(f.next)];
      if (t > until + 1e-12) continue;
      if (best < 0 || t < bestTime) {
        best = i;
        bestTime = t;
      }
    }
    if (best < 0) return;
    Finger& f = fingers_[static_cast<size_t>(best)];
    const auto k = static_cast<size_t>(f.next++);
    switch (f.kind[k]) {
      case Step::Down:
        sink.Down(best, f.at[k], f.time[k]);
        break;
      case Step::Move:
        sink.Move(best, f.at[k], f.time[k]);
        break;
      case Step::Up:
        sink.Up(best, f.at[k], f.time[k]);
        break;
    }
    if (!f.busy()) --busyFingers_;
  }
}

bool AutoPlayer::PressNow(engine::Vec2 pixels) {
  // One press at a time on the screens: the last one is still lifting.
  if (busyFingers_ > 0) return false;
  Finger& f = fingers_[0];
  f.steps = 2;
  f.next = 0;
  f.kind = {Step::Down, Step::Up, Step::Up};
  f.at = {pixels, pixels, pixels};
  // Down in this frame, lifted in the next.
  f.time = {until_, until_ + std::max(frameDelta_, 1e-3), 0.0};
  ++busyFingers_;
  ++gestures_;
  return true;
}

void AutoPlayer::StartGesture(InputType gesture, engine::Vec2 pixels, double at) {
  for (Finger& f : fingers_) {
    if (f.busy()) continue;
    const double down = std::max(at - LeadOf(gesture), now_);
    at = std::max(at, down);
    f.next = 0;
    if (gesture == InputType::TAP) {
      f.steps = 2;
      f.kind = {Step::Down, Step::Up, Step::Up};
      f.at = {pixels, pixels, pixels};
      f.time = {down, at, at};
    } else if (gesture == InputType::HOLD) {
      f.steps = 2;
      f.kind = {Step::Down, Step::Up, Step::Up};
      f.at = {pixels, pixels, pixels};
      f.time = {down, at + kHoldAfter, at + kHoldAfter};
    } else {
      // The stroke passes the swipe distance in one move at the instant aimed for, and the
      // finger lifts there.
      const engine::Vec2 to = pixels + Direction(gesture) * kSwipePixels;
      f.steps = 3;
      f.kind = {Step::Down, Step::Move, Step::Up};
      f.at = {pixels, to, to};
      f.time = {down, at, at};
    }
    ++busyFingers_;
    ++gestures_;
    return;
  }
  // Five fingers busy: a player would not have a sixth.
}

void AutoPlayer::Rescan(engine::World& world) {
  lastScan_ = frame_;
  scannedScene_ = world.sceneLoadCount();
  scannedObjects_ = world.objects().size();
  for (auto& t : tracked_)
    if (!t.object) t = Tracked{};
  for (const auto& holder : world.objects()) {
    engine::SceneObject* obj = holder.get();
    if (obj->destroyed() || !obj->CompareTag(tags::kObject)) continue;
    Tracked* free = nullptr;
    bool known = false;
    for (auto& t : tracked_) {
      if (t.object.get() == obj) {
        known = true;
        break;
      }
      if (!free && !t.object) free = &t;
    }
    if (known || !free) continue;
    auto* obstacle = obj->GetComponent<ObjectSuperClass>();
    if (!obstacle) continue;
    *free = Tracked{};
    free->object = obj;
    free->obstacle = obstacle;
    free->body = obj->GetComponent<engine::Body>();
  }
  seenActivity_ = ~uint64_t{0};  // the next look walks every slot
  occupied_.clear();
  for (size_t i = 0; i < tracked_.size(); ++i)
    if (!tracked_[i].object.empty()) occupied_.push_back(static_cast<uint8_t>(i));
}

InputType AutoPlayer::Wanted(const Tracked& t) const {
  ObjectSuperClass* o = t.obstacle.get();
  if (!o) return InputType::NONE;
  switch (o->objectType) {
    case ObjectType::TRASH:
      return InputType::TAP;
    case ObjectType::SOFA:
      return InputType::SWIPE_UP;
    case ObjectType::TABLE:
      return InputType::SWIPE_DOWN;
    case ObjectType::LIQUID:
      return InputType::HOLD;
    case ObjectType::DRUNK: {
      // The side shows in which way he faces.
      auto* d = static_cast<Object_DrunkGuy*>(o);
      return d->isRight ? InputType::SWIPE_RIGHT : InputType::SWIPE_LEFT;
    }
    case ObjectType::NONE:
      break;
  }
  return InputType::NONE;
}

InputType AutoPlayer::Mistake(InputType wanted) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double p = skill_ == Skill::Good ? 0.03 : skill_ == Skill::Sloppy ? 0.12 : 0.0;
  if (u(rng_) >= p) return wanted;
  static constexpr InputType kAll[] = {InputType::TAP, InputType::SWIPE_UP, InputType::SWIPE_DOWN,
                                       InputType::SWIPE_LEFT, InputType::SWIPE_RIGHT};
  std::uniform_int_distribution<int> pick(0, 4);
  InputType t = kAll[pick(rng_)];
  return t == wanted ? kAll[(pick(rng_) + 1) % 5] : t;
}

// Seconds to add to the perfect moment: positive is late.
double AutoPlayer::TimingError() {
  if (fixedError_) return *fixedError_;
  switch (skill_) {
    case Skill::Perfect:
    case Skill::Idle:
      return 0.0;
    case Skill::Good: {
      std::normal_distribution<double> n(0.0, 0.045);
      return n(rng_);
    }
    case Skill::Sloppy: {
      std::normal_distribution<double> n(-0.02, 0.11);
      return n(rng_);
    }
  }
  return 0.0;
}

bool AutoPlayer::LookAt(engine::World& world, Tracked& t, engine::SceneObject* obj, float zoneY) {
  if (!obj) return false;
  if (!obj->activeInHierarchy()) {
    t.wasActive = false;
    return false;
  }
  const float y = obj->position().y;
  // A pooled obstacle can leave and come back between two looks (retired and spawned again
  // in one frame): it then shows up higher than it was.
  if (!t.wasActive || y > t.lastY + 0.5f) {
    t.acted = false;
    t.error = TimingError();
    t.dueKnown = false;
  }
  t.wasActive = true;
  t.lastY = y;
  if (t.acted) return true;
  const engine::Body* body = t.body.get();
  const engine::Time& clock = world.time();
  if (!body || clock.timeScale <= 0.0f) return true;  // frozen: a player waits
  const float speed = -body->velocity().y;
  if (speed <= 0.0f) return true;  // not sliding yet
  // Not yet, as an earlier look found at this speed, time scale and zone: from one frame to the
  // next the instant moves only by the rounding of the obstacle's height (well under a
  // millisecond over its whole trip), or later (a frame longer than the largest step, a pause),
  // so it is worked out again only within kDueMargin of being due.
  if (t.dueKnown && speed == t.dueSpeed && clock.timeScale == t.dueScale && zoneY == t.dueZone &&
      until_ < t.due - kDueMargin)
    return true;

  // The instant its centre is at the zone's centre: from where the last physics step left it,
  // on the input clock (the world's realTime is the instant the coming frame's interval opens).
  const double crossScaled = clock.physicsTime + static_cast<double>(y - zoneY) / speed;
  const double cross =
      now_ + (crossScaled - clock.time) / static_cast<double>(clock.timeScale) + t.error;
  if (y < zoneY - 1.5f && cross < now_) {  // gone past: too late
    t.acted = true;
    return true;
  }
  const InputType wanted = Wanted(t);
  if (wanted == InputType::NONE) return true;
  // Not yet: the finger need not come down before the coming frame's end.
  if (const double due = cross - LeadOf(wanted); due > until_) {
    t.dueKnown = true;
    t.due = due;
    t.dueSpeed = speed;
    t.dueScale = clock.timeScale;
    t.dueZone = zoneY;
    return true;
  }
  // The camera only to aim the touch. Without one there is no screen to touch yet.
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return true;

  t.acted = true;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double skip = skill_ == Skill::Good ? 0.015 : skill_ == Skill::Sloppy ? 0.08 : 0.0;
  if (u(rng_) < skip) return true;
  const InputType gesture = Mistake(wanted);
  StartGesture(gesture, camera->WorldToScreen({obj->position().x, zoneY}), cross);
  return true;
}

void AutoPlayer::LookAtObstacles(engine::World& world) {
  CleaningArea* zone = CleaningArea::current.get();
  if (!zone) return;
  const float zoneY = zone->object().position().y;

  // Obstacles come from pools, so new ones only appear when the object count changes (a pool
  // grew) or the scene was loaded again.
  if (scannedScene_ != world.sceneLoadCount() || lastScan_ == 0 ||
      (frame_ - lastScan_ >= kRescanFrames && world.objects().size() != scannedObjects_))
    Rescan(world);

  // Most of the pool waits inactive. While no object's activity changed since the last look,
  // the active ones are those of the last look, in slot order: only they are looked at. (An
  // inactive one was already marked so at the look that saw it go.)
  const uint64_t activity = world.activityChanges();
  if (activity == seenActivity_) {
    for (uint8_t slot : activeSlots_) {
      Tracked& t = tracked_[slot];
      LookAt(world, t, t.seen, zoneY);
    }
    return;
  }
  seenActivity_ = activity;
  activeSlots_.clear();
  for (uint8_t slot : occupied_) {
    Tracked& t = tracked_[slot];
    t.seen = t.object.get();
    if (LookAt(world, t, t.seen, zoneY)) activeSlots_.push_back(slot);
  }
}
