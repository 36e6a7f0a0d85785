/*
 * Dresses a table for each trip and lifts it above the player when cleaned. No routine is
 * involved: the raised sorting order stays until the next OnPlace lowers it.
 */
#include "game/obstacles/Object_Table.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "game/obstacles/ObjectLayers.h"
#include "game/obstacles/ObjectsSkin.h"

void Object_Table::Started() {
  objectType = ObjectType::TABLE;
}

void Object_Table::ChildInteract() {
  wasDisabled = true;
  if (engine::SpriteRenderer* sprite = Sprite())
    sprite->sortingOrder = ToSortingOrder(ObjectLayers::TABLE_SWIPED);
}

void Object_Table::OnPlace() {
  wasDisabled = false;
  engine::SpriteRenderer* sprite = Sprite();
  if (sprite) sprite->sortingOrder = ToSortingOrder(ObjectLayers::TABLE_DEFAULT);
  // Without a sprite renderer no picture is drawn from the generator, but the facing below still
  // takes its draw.
  if (ObjectsSkin* skin = Skin())
    if (sprite) sprite->sprite = skin->getTableSprite();
  // The facing: a coin toss, drawn after the sprite's own draw.
  const float v = world().random().Value();
  engine::Vec2 scale = object().localScale();
  // Independent of the previous facing: from x = -1, a draw of 0.3 gives 1 and 0.7 gives -1.
  scale.x = v < 0.5f ? std::abs(scale.x) : -std::abs(scale.x);
  object().SetLocalScale(scale);
  if (sprite) sprite->sortingOrder = ToSortingOrder(ObjectLayers::TABLE_DEFAULT);
}
