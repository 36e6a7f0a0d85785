#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/TimeStream.h"

namespace engine {

class SceneObject;
class World;
class BoxTrigger;

// What a component hangs on its scene object. Override the hooks you need; the engine calls
// only the hooks a class overrides (found at compile time when the component is added).
//
// Hooks, in the order of a frame (see World::Frame):
//   Created      once, the first time the object is active in the hierarchy (at once if it is)
//   Activated    each time the component becomes active and enabled
//   Started      once, before the first PhysicsStep or EveryFrame
//   PhysicsStep  every fixed step of 0.02 s of scaled time, before bodies move
//   TriggerEnter / TriggerExit  when one of the object's trigger volumes starts or stops
//                overlapping another
//   EveryFrame   every frame
//   AfterFrame   every frame, after every EveryFrame, timer and routine of the frame
//   Deactivated  each time it stops being active and enabled (its routines are stopped first)
//   Destroyed    once, when the object or component is destroyed (at the end of the frame)
class Component : public Tracked {
 public:
  Component() = default;
  ~Component() override = default;

  virtual void Created() {}
  virtual void Activated() {}
  virtual void Started() {}
  virtual void PhysicsStep() {}
  virtual void TriggerEnter(BoxTrigger& /*other*/) {}
  virtual void TriggerExit(BoxTrigger& /*other*/) {}
  virtual void EveryFrame() {}
  virtual void AfterFrame() {}
  virtual void Deactivated() {}
  virtual void Destroyed() {}

  SceneObject& object() const { return *object_; }
  // Inline and one load: hooks ask for it every frame (input, time), and a call here would
  // also make each caller save registers before its early outs.
  World& world() const { return *world_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool isLive() const;
  // Its class declares TriggerEnter or TriggerExit; a contact need not call the others.
  bool hearsTriggers() const;
  bool destroyed() const { return destroyed_; }

  // Timers: call `operation` after `delay` seconds of `stream` (scaled time unless told), then
  // every `period` seconds (period <= 0: once). Several timers may share a name; CancelTimer
  // stops them all. They end with the component (see Timers).
  void StartTimer(std::string_view name, float delay, float period, std::function<void()> operation,
                  TimeStream stream = TimeStream::Scaled);
  void CancelTimer(std::string_view name);
  bool IsTimerRunning(std::string_view name) const;

  // Routines: run `routine` at once up to its first wait.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* object_ = nullptr;
  World* world_ = nullptr;  // its object's world, set by World::RegisterComponent
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool activeCached_ = false;  // last state reported through Activated / Deactivated
  // activeCached_ && started_ && !destroyed_, kept by the World at each change of the three, so
  // a hook walk tests one byte per entry. It sits in the padding before hookSeq_: no size change.
  bool runnable_ = false;
  uint8_t hooks_ = 0;       // which hook lists it is in (and kTriggers), set by AddComponent
  uint8_t hookListed_ = 0;  // which of the World's lists of active hooks hold it
  uint64_t hookSeq_ = 0;    // registration order: the order its hooks run in

  void RefreshRunnable() { runnable_ = activeCached_ && started_ && !destroyed_; }
};

// Hook bits, derived from which virtuals a component class declares.
namespace hooks {
inline constexpr uint8_t kPhysicsStep = 1;
inline constexpr uint8_t kEveryFrame = 2;
inline constexpr uint8_t kAfterFrame = 4;
// Not a hook list: the class hears trigger contacts.
inline constexpr uint8_t kTriggers = 8;
inline constexpr uint8_t kLists = kPhysicsStep | kEveryFrame | kAfterFrame;

template <class T>
constexpr uint8_t Of() {
  uint8_t bits = 0;
  if constexpr (!std::is_same_v<decltype(&T::PhysicsStep), void (Component::*)()>)
    bits |= kPhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::EveryFrame), void (Component::*)()>)
    bits |= kEveryFrame;
  if constexpr (!std::is_same_v<decltype(&T::AfterFrame), void (Component::*)()>)
    bits |= kAfterFrame;
  if constexpr (!std::is_same_v<decltype(&T::TriggerEnter), void (Component::*)(BoxTrigger&)> ||
                !std::is_same_v<decltype(&T::TriggerExit), void (Component::*)(BoxTrigger&)>)
    bits |= kTriggers;
  return bits;
}
}  // namespace hooks

inline bool Component::hearsTriggers() const {
  return (hooks_ & hooks::kTriggers) != 0;
}

}  // namespace engine
