/*
 * Pairs an object name with a callback that adds the controller to the object it receives and
 * configures it.
 */
#include "scenes/GameManagerPrefab.h"

#include "engine/SceneObject.h"
#include "game/GameManager.h"

namespace scenes {

engine::Prefab GameManagerPrefab() {
  return engine::Prefab{"GameManager", [](engine::SceneObject& obj) {
                          auto* gm = obj.AddComponent<GameManager>();
                          gm->tutorialRounds = 2;
                        }};
}

}  // namespace scenes
