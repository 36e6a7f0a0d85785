/*
 * Tracks whether a component is live and passes its timers and routines to the world's schedulers.
 * The component gives itself as the owner, so names and StopAllRoutines apply to this component.
 */
#include "engine/Component.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // isLive() reads the flag just stored, so the assignment must come first. Enabling a component
  // whose object is inactive leaves it not live and takes the second branch.
  if (isLive())
    world().ComponentBecameActive(this);
  else
    world().ComponentBecameInactive(this);
}

bool Component::isLive() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::StartTimer(std::string_view name, float delay, float period,
                           std::function<void()> operation, TimeStream stream) {
  world().timers().Add(this, name, delay, period, std::move(operation), stream);
}
void Component::CancelTimer(std::string_view name) {
  world().timers().Cancel(this, name);
}
bool Component::IsTimerRunning(std::string_view name) const {
  return world().timers().Has(this, name);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return world().routines().Start(this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) {
  world().routines().Stop(handle);
}
void Component::StopAllRoutines() {
  world().routines().StopAll(this);
}

}  // namespace engine
