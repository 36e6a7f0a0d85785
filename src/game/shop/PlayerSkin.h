#pragma once

#include <memory>

#include "game/shop/ShopItem.h"

namespace engine {
class AnimatorController;
}

// A shop entry that is a player skin: selecting it hands its animation controller to the game
// controller, which gives it to the player character in the coming runs.
class PlayerSkin : public ShopItem {
 public:
  // Scene-set: the player character's animations in this skin.
  std::shared_ptr<const engine::AnimatorController> controller;

 protected:
  // The button's colour multiplier goes to 1; its other colours stay as the scene set them (the
  // scene dims entries not bought with a multiplier below 1).
  void setAppearanceToSold() override;
  void Behaviour() override;
};
