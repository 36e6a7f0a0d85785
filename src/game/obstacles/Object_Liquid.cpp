/*
 * Cleans a spill by deactivating it, which makes it idle in its pool again.
 */
#include "game/obstacles/Object_Liquid.h"

#include "engine/SceneObject.h"

void Object_Liquid::Started() {
  objectType = ObjectType::LIQUID;
}

void Object_Liquid::ChildInteract() {
  object().SetActive(false);
}
