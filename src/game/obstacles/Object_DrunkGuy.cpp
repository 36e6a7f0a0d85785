/*
 * Makes both the swipe direction and the facing follow isRight. The side must be set before
 * OnPlace, which turns the sprite to match; a clean then starts the animation and the timed
 * deactivation.
 */
#include "game/obstacles/Object_DrunkGuy.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/obstacles/ObjectsSkin.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

void Object_DrunkGuy::Started() {
  objectType = ObjectType::DRUNK;
  anim = object().GetComponent<engine::Animator>();
  if (!anim) {
    kLog.Warning("Object_DrunkGuy on '" + object().name() +
                 "' found no Animator and removed itself; give the drunk template an "
                 "Animator with the trigger \"Swiped\"");
    world().Destroy(this);
  }
}

InputType Object_DrunkGuy::GetInputType() {
  return isRight ? InputType::SWIPE_RIGHT : InputType::SWIPE_LEFT;
}

void Object_DrunkGuy::ChildInteract() {
  // Set before the wait, so that leaving the cleaning area while the animation plays does not
  // count as a miss.
  wasDisabled = true;
  if (engine::Animator* a = anim.get()) a->SetTrigger("Swiped");
  StartRoutine(DisableAfterTime(waitTime));
}

void Object_DrunkGuy::OnPlace() {
  wasDisabled = false;
  // Without a skin he keeps the sprite he already has.
  if (ObjectsSkin* skin = Skin())
    if (engine::SpriteRenderer* sprite = Sprite()) sprite->sprite = skin->getDrunkGuySprite();
  engine::Vec2 scale = object().localScale();
  // The absolute value drops the sign left by the previous trip: -2 becomes 2 on the left, and 2
  // becomes -2 on the right.
  scale.x = std::abs(scale.x) * (isRight ? -1.0f : 1.0f);
  object().SetLocalScale(scale);
}
