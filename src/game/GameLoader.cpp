#include "game/GameLoader.h"

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/GameManager.h"

void GameLoader::Created() {
  if (static_instance::Get(GameManager::gameManager)) return;
  if (!gameManager) {
    engine::Log::Error(
        "GameLoader: no game controller template is set; give the loader the GameManager template");
    return;
  }
  // A root object: the controller keeps itself across scene loads, which only roots may do.
  world().Spawn(gameManager, nullptr);
}
