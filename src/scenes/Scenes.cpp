#include "scenes/Scenes.h"

#include "engine/World.h"

namespace scenes {

void RegisterAll(engine::World& world) {
  // The menu and the game scene register here as they are built.
  (void)world;
}

}  // namespace scenes
