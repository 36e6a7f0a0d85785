#pragma once

#include "engine/Handle.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

// "One instance per manager": the first live instance claims the class's static handle; a
// second live one removes itself. Call from the component's Created hook.
namespace static_instance {

enum class Removal {
  DestroyObject,     // the newcomer's whole scene object goes
  DestroyComponent,  // only the newcomer component goes
};

// Returns true when `self` now is (or already was) the instance.
template <class T>
bool Claim(engine::Handle<T>& slot, T* self, Removal removal = Removal::DestroyObject) {
  T* current = slot.get();
  if (current == self) return true;
  if (current && !current->destroyed()) {
    if (removal == Removal::DestroyObject)
      self->world().Destroy(&self->object());
    else
      self->world().Destroy(self);
    return false;
  }
  slot = self;
  return true;
}

// The instance, or nullptr when there is none (never set, or destroyed with its scene).
template <class T>
T* Get(const engine::Handle<T>& slot) {
  T* t = slot.get();
  return t && !t->destroyed() ? t : nullptr;
}

}  // namespace static_instance
