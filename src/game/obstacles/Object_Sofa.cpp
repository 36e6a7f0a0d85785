#include "game/obstacles/Object_Sofa.h"

#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "game/obstacles/ObjectLayers.h"
#include "game/obstacles/ObjectsSkin.h"
#include "game/state/RunState.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

void Object_Sofa::Started() {
  objectType = ObjectType::SOFA;
}

void Object_Sofa::ChildInteract() {
  wasDisabled = true;
  StartRoutine(changeSofaLayerOnJump());
}

void Object_Sofa::OnPlace() {
  wasDisabled = false;
  engine::SpriteRenderer* sprite = Sprite();
  if (!sprite) return;
  sprite->sortingOrder = ToSortingOrder(ObjectLayers::SOFA_DEFAULT);
  if (ObjectsSkin* skin = Skin()) sprite->sprite = skin->getSofaSprite();
}

engine::Routine Object_Sofa::changeSofaLayerOnJump() {
  // The player's jump takes timeToWaitUntilReset at speed 1 and scales with the obstacles.
  float obstacleSpeed = RunState::GetObstaclesSpeed();
  if (!(obstacleSpeed > 0.0f)) {
    // Only before the first beat of a piece, which never has a sofa in the lanes; wait as at
    // speed 1 rather than dividing by zero.
    if (!warnedNoSpeed_)
      kLog.Warning("Object_Sofa sees the obstacle speed " + std::to_string(obstacleSpeed) +
                   "; the layer change waits as at speed 1 (the game controller sets the "
                   "speed on the first beat of each piece)");
    warnedNoSpeed_ = true;
    obstacleSpeed = 1.0f;
  }
  co_await engine::WaitSeconds{timeToWaitUntilReset / obstacleSpeed};
  if (engine::SpriteRenderer* sprite = Sprite())
    sprite->sortingOrder = ToSortingOrder(ObjectLayers::SOFA_SWIPED);
}
