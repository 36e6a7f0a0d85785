#include "app/run/PageMenu.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

void PageMenu::AfterFrame(engine::World& world) {
  if (world.sceneLoadCount() == hiddenForLoad_ || world.sceneName() != "MainMenuScene") return;
  if (engine::SceneObject* quit = world.FindIncludingInactive("ExitButton")) {
    quit->SetActive(false);
    hiddenForLoad_ = world.sceneLoadCount();
  }
}
