/*
 * Supplies the two hooks that ShopItem calls: ending the button's dimming once bought, and passing
 * on `controller` at every selection.
 */
#include "game/shop/PlayerSkin.h"

#include "engine/ui/Button.h"
#include "game/run/GameManager.h"

void PlayerSkin::setAppearanceToSold() {
  if (auto* button = object().GetComponent<engine::Button>()) {
    engine::ColorBlock block = button->colors;
    block.colorMultiplier = 1.0f;
    button->colors = block;
  }
}

void PlayerSkin::Behaviour() {
  GameManager::ChangeSkin(controller);
}
