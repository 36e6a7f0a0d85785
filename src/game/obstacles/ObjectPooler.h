#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"

class ObjectsSkin;

// The reusable obstacles of one kind. An object is idle while it is not active in the hierarchy
// and in use while it is: activating and deactivating it is all it takes to take it out or put
// it back. Objects are never removed, so the pool's size is the most of its objects ever in use
// at once (at least pooledAmount).
//
// Finding an idle object is a walk over the list in creation order, so the earliest idle object
// is always handed out first; a new object is made only when all are in use.
class ObjectPooler : public engine::Component {
 public:
  engine::Template pooledObject;
  // Given to every object the pool makes.
  engine::Handle<ObjectsSkin> objectSkin;
  // Objects made by initialize.
  int pooledAmount = 4;
  // Whether the pool may make more objects when all are in use.
  bool willGrow = true;
  // Every object of the pool, in creation order. Each is a top-level scene object; a scene load
  // destroys them with everything else, and a destroyed one is passed over.
  std::vector<engine::ObjectHandle> pooledObjects;

  // Forgets any earlier objects (without destroying them) and makes pooledAmount new ones.
  void initialize(const engine::Template& pooledObj, ObjectsSkin* skin);
  // The first idle object, inactive (the caller places and activates it); a new one when all
  // are in use and willGrow is set; else nullptr.
  engine::SceneObject* GetPooledObject();
  // A new inactive copy of the template, dressed with the pool's skin, appended to the list.
  engine::SceneObject* createNewObject();
  // Deactivates every object, in list order: every obstacle on the lanes disappears at once,
  // each marked handled first, so the cleaning area does not count it as a miss.
  void DeactivateObjects();
};
