/*
 * Switches off an object tagged tags::kObject as soon as it enters this trigger volume.
 */
#include "game/obstacles/OutOfBounds.h"

#include "common/Tags.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"

void OutOfBounds::TriggerEnter(engine::BoxTrigger& other) {
  if (other.object().CompareTag(tags::kObject)) other.object().SetActive(false);
}
