/*
 * Holds the run's shared values with their starting state, and loads the player skin the first
 * time it is asked for.
 */
#include "game/state/RunState.h"

#include "engine/Log.h"

namespace {
constexpr engine::LogTopic kLog{"game"};
}  // namespace

bool RunState::paused = false;
ItemFlags RunState::selectedItem = ItemFlags::Item1;
bool RunState::canContinue = true;
bool RunState::betweenMusics = false;
float RunState::obstaclesSpeed = 0.0f;
std::shared_ptr<const engine::AnimatorController> RunState::playerSkin;
std::function<std::shared_ptr<const engine::AnimatorController>()> RunState::playerSkinResource;
engine::Handle<engine::Component> RunState::cleaningArea;

std::shared_ptr<const engine::AnimatorController> RunState::GetPlayerSkin() {
  // Once loaded, the skin is kept and the resource is not called again. While it is empty each
  // call tries anew, so a resource set later still takes effect.
  if (!playerSkin) {
    if (playerSkinResource)
      playerSkin = playerSkinResource();
    else
      kLog.Warning(
          "GameManager finds no \"PlayerSkin\" resource registered; the scenes set "
          "GameManager::playerSkinResource");
  }
  return playerSkin;
}
