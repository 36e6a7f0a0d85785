/*
 * Turns a start press into one delayed scene change: StartPressed keeps at most one routine
 * pending in wait_, and that routine asks the GameManager for the game scene.
 */
#include "scenes/MenuStartControl.h"

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/GameManager.h"
#include "scenes/Scenes.h"

namespace scenes {

void MenuStartControl::StartPressed() {
  world().time().timeScale = 1.0f;
  if (wait_) StopRoutine(wait_);
  wait_ = StartRoutine(WaitBeforeChangeScene());
}

engine::Routine MenuStartControl::WaitBeforeChangeScene() {
  co_await engine::WaitSeconds{kDelay};
  // Cleared first, so a later press does not stop this routine.
  wait_ = {};
  if (GameManager* gm = static_instance::Get(GameManager::gameManager))
    gm->ChangeScene(kGameScene);
  else
    engine::Log::Error(
        "MenuStartControl: no game controller to start the run; put a GameLoader with the "
        "GameManager template in the menu scene");
}

}  // namespace scenes
