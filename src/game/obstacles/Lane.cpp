/*
 * Turns the lane's speed into an entering obstacle's velocity, replacing whatever it had.
 */
#include "game/obstacles/Lane.h"

#include "common/Tags.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"

void Lane::TriggerEnter(engine::BoxTrigger& other) {
  if (!other.object().CompareTag(tags::kObject)) return;
  engine::Body* body = other.body();
  // Falls back to the object's own body when the trigger has none.
  if (!body) body = other.object().GetComponent<engine::Body>();
  if (body) body->SetVelocity({0.0f, -speed});
}
