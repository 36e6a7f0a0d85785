/*
 * Pairs both scene names with their build functions, which are passed on, not called here.
 */
#include "scenes/Scenes.h"

#include "engine/World.h"
#include "scenes/GameScene.h"
#include "scenes/MainMenuScene.h"

namespace scenes {

void RegisterAll(engine::World& world) {
  world.RegisterScene(kMainMenuScene, BuildMainMenuScene);
  world.RegisterScene(kGameScene, BuildGameScene);
}

}  // namespace scenes
