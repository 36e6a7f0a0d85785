#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "game/state/ItemFlags.h"

namespace engine {
class Text;
class Toggle;
}  // namespace engine

// One entry of the shop: its price, the flag the shop hands it, whether it is bought, and the
// looks that follow from that. A kind of entry says what its bought look is and what selecting
// it does (PlayerSkin).
//
// The entry takes the first Toggle and the first Text found on its object or below it (depth
// first) as its selection toggle and its price tag, so the scene puts the price tag's text
// ahead of every other text of the entry.
class ShopItem : public engine::Component {
 public:
  // Scene-set.
  int price = 0;
  // The entry's name as the confirmation window says it ("Beach Party").
  std::string displayName;
  // Optional looks beside the price tag: the coin in front of the price, a lock shown in its
  // place while the wallet cannot pay the price, and a bought badge.
  engine::ObjectHandle coinIcon;
  engine::ObjectHandle lockIcon;
  engine::ObjectHandle soldBadge;

  engine::Handle<engine::Toggle> toggle;
  engine::Handle<engine::Text> priceTag;
  bool hasBeenSold = false;

  void Created() override;

  ItemFlags ItemNumber() const { return itemNumber_; }

  // False when it was bought already; otherwise takes the bought look, selects itself, true.
  bool Buy();
  // Toggle on, then Behaviour().
  void Select();
  void Deselect();
  bool GetHasBeenSold() const { return hasBeenSold; }
  int GetPrice() const { return price; }

  // The price in decimal into the price tag.
  void Initialize();
  // Toggle on only for Item1; Initialize(); then the flag.
  void Initialize(ItemFlags item);
  // Initialize(); bought or not; the bought look; the price tag shown only when not bought.
  void Initialize(bool alreadyBought);
  void Initialize(ItemFlags item, bool alreadyBought);

  // The locked look for a wallet of `coins`: an entry not bought whose price is above the
  // wallet shows the lock in place of the coin and a dimmed price. 150 coins pay a price of 150.
  void ShowAffordable(int coins);

 protected:
  virtual void setAppearanceToSold() = 0;
  virtual void Behaviour() = 0;

 private:
  void FindParts();
  ItemFlags itemNumber_ = ItemFlags::None;
};
