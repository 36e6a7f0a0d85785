/*
 * Pairs an object name with a function that adds and sets up its controller.
 */
#include "scenes/GameManagerTemplate.h"

#include "engine/SceneObject.h"
#include "game/run/GameManager.h"

namespace scenes {

engine::Template GameManagerTemplate() {
  // The lambda captures nothing, so it can outlive this call.
  return engine::Template{"GameManager", [](engine::SceneObject& obj) {
                            auto* gm = obj.AddComponent<GameManager>();
                            gm->tutorialRounds = 2;
                          }};
}

}  // namespace scenes
