/*
 * Runs a trash from placement to its timed deactivation after a tap. The animator is looked up
 * once at creation, and each placement resets the flag and scale, picks a sprite and logs the
 * choice.
 */
#include "game/obstacles/Object_Trash.h"

#include <charconv>
#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/obstacles/ObjectsSkin.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

void Object_Trash::Created() {
  objectType = ObjectType::TRASH;
  anim = object().GetComponent<engine::Animator>();
  if (!anim) {
    kLog.Warning("Object_Trash on '" + object().name() +
                 "' found no Animator and removed itself; give the trash template an "
                 "Animator with the trigger \"Tapped\"");
    world().Destroy(this);
  }
}

void Object_Trash::ChildInteract() {
  // Marked at once, because the trash stays active for waitTime more seconds and may leave the
  // cleaning area meanwhile.
  wasDisabled = true;
  if (engine::Animator* a = anim.get()) a->SetTrigger("Tapped");
  StartRoutine(DisableAfterTime(waitTime));
}

void Object_Trash::OnPlace() {
  wasDisabled = false;
  object().SetLocalScale({1.0f, 1.0f});
  ObjectsSkin* skin = Skin();
  engine::SpriteRenderer* sprite = Sprite();
  // With either missing, the flag and scale are already reset, but the old sprite stays and
  // nothing is logged.
  if (!skin || !sprite) return;
  sprite->sprite = skin->getTrashSprite();
  // The object's instance id is its handle index: unique among live objects.
  char id[16];
  // to_chars writes no terminating zero, so the returned end pointer marks where the digits stop.
  const auto end = std::to_chars(id, id + sizeof(id), object().handleIndex()).ptr;
  placeLine_.reserve(64);
  placeLine_.assign("Setting ");
  placeLine_.append(id, end);
  placeLine_.append(": ");
  placeLine_.append(sprite->sprite);
  kLog.Info(placeLine_);
}
