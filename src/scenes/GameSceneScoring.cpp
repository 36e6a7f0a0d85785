#include "engine/World.h"
#include "scenes/GameSceneParts.h"

namespace scenes {

void BuildScoring(engine::World& world, GameSceneRoots& roots) {
  (void)world;
  (void)roots;
}

}  // namespace scenes
