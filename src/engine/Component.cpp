#include "engine/Component.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

World& Component::world() const {
  return object_->world();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (isLive())
    world().ComponentBecameActive(this);
  else
    world().ComponentBecameInactive(this);
}

bool Component::isLive() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::StartTimer(std::string_view name, float delay, float period,
                           std::function<void()> operation) {
  world().AddTimer(this, name, delay, period, std::move(operation));
}
void Component::CancelTimer(std::string_view name) {
  world().CancelTimers(this, name);
}
bool Component::IsTimerRunning(std::string_view name) const {
  return world().HasTimer(this, name);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return world().StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) {
  world().StopRoutine(handle);
}
void Component::StopAllRoutines() {
  world().StopRoutines(this);
}

}  // namespace engine
