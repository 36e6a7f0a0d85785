/*
 * Hides the main menu's exit button and its caption, once per scene load: the load is marked done
 * only when the button is found, so until then each menu frame looks again.
 */
#include "app/run/PageMenu.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

void PageMenu::AfterFrame(engine::World& world) {
  if (world.sceneLoadCount() == hiddenForLoad_ || world.sceneName() != "MainMenuScene") return;
  if (engine::SceneObject* quit = world.FindIncludingInactive("ExitButton")) {
    quit->SetActive(false);
    // Its caption sits beside it, under the menu's panel.
    if (engine::SceneObject* caption = world.FindIncludingInactive("ExitButton Label"))
      caption->SetActive(false);
    hiddenForLoad_ = world.sceneLoadCount();
  }
}
