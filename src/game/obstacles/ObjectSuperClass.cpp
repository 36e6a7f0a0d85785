/*
 * Holds what the obstacle kinds share: the order of a clean, the delayed return to the pool, and
 * the sprite and skin lookups used for dressing. A lookup can return nullptr, so callers check
 * before use, and it reports the problem once per object because dressing repeats on every trip.
 */
#include "game/obstacles/ObjectSuperClass.h"

#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "game/obstacles/ObjectsSkin.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

EventChannel<> ObjectSuperClass::OnInteract;

void ObjectSuperClass::SetInputType(bool /*right*/) {}

void ObjectSuperClass::Interact() {
  // The kind reacts first, so listeners see the obstacle in its cleaned state; a liquid is already
  // inactive by then.
  ChildInteract();
  OnInteract.Raise();
}

void ObjectSuperClass::SetSkin(ObjectsSkin* skin) {
  _objectSkin = skin;
}

engine::Routine ObjectSuperClass::DisableAfterTime(float seconds) {
  co_await engine::WaitSeconds{seconds};
  // Reached only if the obstacle stayed active all along: deactivation ends this routine.
  object().SetActive(false);
}

engine::SpriteRenderer* ObjectSuperClass::Sprite() {
  auto* sprite = object().GetComponent<engine::SpriteRenderer>();
  if (!sprite && !warnedNoSprite_) {
    warnedNoSprite_ = true;
    kLog.Error("Obstacle '" + object().name() +
               "' has no SpriteRenderer; add one to its template so it can be dressed");
  }
  return sprite;
}

ObjectsSkin* ObjectSuperClass::Skin() {
  ObjectsSkin* skin = _objectSkin.get();
  if (!skin && !warnedNoSkin_) {
    warnedNoSkin_ = true;
    kLog.Error("Obstacle '" + object().name() +
               "' has no skin; give the spawner at least one ObjectsSkin in _objectSkins");
  }
  return skin;
}
