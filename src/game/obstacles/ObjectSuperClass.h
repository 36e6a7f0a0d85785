#pragma once

#include "common/Enums.h"
#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"

namespace engine {
class SpriteRenderer;
}
class ObjectsSkin;

// The obstacle on a pooled object: which gesture cleans it, how it dresses itself when the
// spawner places it, and how it reacts once cleaned. One derived class per kind.
//
// Life of an obstacle: idle (inactive, in its pool) -> OnPlace (handled flag cleared, dressed
// from the skin) -> activated and sliding down a lane -> Interact from the cleaning area
// (handled flag set, except the liquid) -> idle again, by its own deactivation or at the
// out-of-bounds volume. Deactivation ends every pending routine of the trip, so a reused
// obstacle is never hidden or re-layered by a wait of its previous trip.
class ObjectSuperClass : public engine::Component {
 public:
  // The kind; NONE until the derived class sets it (see each kind for when).
  ObjectType objectType = ObjectType::NONE;
  // Sprite set to dress from: set by the pool when the object is made, then by the spawner at
  // every regular spawn (a tutorial spawn keeps the pool's).
  engine::Handle<ObjectsSkin> _objectSkin;
  // Handled flag: set when the reaction to a clean begins, cleared by OnPlace. The cleaning area
  // counts an obstacle that leaves without it as a miss.
  bool wasDisabled = false;

  // Raised after every clean's reaction. Nobody listens besides tests; it is raised anyway.
  static EventChannel<> OnInteract;

  // The gesture that cleans this obstacle.
  virtual InputType GetInputType() = 0;
  // The obstacle's side: true for the right-hand lane (2), false for the left (0). Called by the
  // spawner before OnPlace; only the drunk guy cares.
  virtual void SetInputType(bool right);
  // Dresses and resets the obstacle for a new trip down a lane.
  virtual void OnPlace() = 0;

  // The cleaning area's call after it raised the hit: the kind's reaction, then OnInteract.
  void Interact();
  bool GetWasDisabled() const { return wasDisabled; }
  void SetSkin(ObjectsSkin* skin);

 protected:
  // The kind's reaction to being cleaned.
  virtual void ChildInteract() = 0;
  // Waits `seconds` of scaled time, then deactivates the obstacle (back to its pool).
  engine::Routine DisableAfterTime(float seconds);
  // The obstacle's own sprite, or nullptr (logged once) when the template has none.
  engine::SpriteRenderer* Sprite();
  // The skin to dress from, or nullptr (logged once per object) when none was given.
  ObjectsSkin* Skin();

 private:
  bool warnedNoSprite_ = false;
  bool warnedNoSkin_ = false;
};
