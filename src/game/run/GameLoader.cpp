#include "game/run/GameLoader.h"

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/run/GameManager.h"

namespace {
constexpr engine::LogTopic kLog{"game"};
}  // namespace

void GameLoader::Created() {
  if (static_instance::Get(GameManager::gameManager)) return;
  if (!gameManager) {
    kLog.Error(
        "GameLoader has no game controller template; give the loader the GameManager template");
    return;
  }
  // A root object: the controller keeps itself across scene loads, which only roots may do.
  world().Spawn(gameManager, nullptr);
}
