#include "game/obstacles/ObjectPooler.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/ObjectsSkin.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

void ObjectPooler::initialize(const engine::Template& pooledObj, ObjectsSkin* skin) {
  pooledObject = pooledObj;
  objectSkin = skin;
  pooledObjects.clear();
  if (!pooledObject) {
    kLog.Error("ObjectPooler on '" + object().name() +
               "' was given an empty template; set the spawner's template fields");
    return;
  }
  // Room for twice the first batch, so the first growths do not move the list.
  pooledObjects.reserve(static_cast<size_t>(pooledAmount > 0 ? pooledAmount * 2 : 8));
  for (int i = 0; i < pooledAmount; ++i) createNewObject();
}

engine::SceneObject* ObjectPooler::GetPooledObject() {
  for (const engine::ObjectHandle& h : pooledObjects) {
    engine::SceneObject* obj = h.get();
    if (obj && !obj->destroyed() && !obj->activeInHierarchy()) return obj;
  }
  return willGrow ? createNewObject() : nullptr;
}

engine::SceneObject* ObjectPooler::createNewObject() {
  if (!pooledObject) return nullptr;
  // Made active, so that the copy's created hooks run as they would for any new object, then
  // put away at once: no physics step or frame comes in between.
  engine::SceneObject* obj = world().Spawn(pooledObject);
  if (!obj) return nullptr;
  obj->SetActive(false);
  if (auto* obstacle = obj->GetComponent<ObjectSuperClass>())
    obstacle->_objectSkin = objectSkin;
  else
    kLog.Warning("ObjectPooler's template '" + pooledObject.name +
                 "' has no obstacle component (an ObjectSuperClass kind); add one");
  pooledObjects.emplace_back(obj);
  return obj;
}

void ObjectPooler::DeactivateObjects() {
  // Index loop: a deactivation hook elsewhere may make the pool grow.
  for (size_t i = 0; i < pooledObjects.size(); ++i) {
    engine::SceneObject* obj = pooledObjects[i].get();
    if (!obj) continue;
    // Cleared by the game (a continue's clean lanes), not missed: one leaving the cleaning
    // area this way must not count as the player's miss, which would silence its instrument
    // until the player next cleans that kind. The next OnPlace clears the flag.
    if (obj->activeSelf())
      if (auto* obstacle = obj->GetComponent<ObjectSuperClass>()) obstacle->wasDisabled = true;
    obj->SetActive(false);
  }
}
