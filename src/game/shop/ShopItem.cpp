/*
 * Keeps one entry's widgets in step with whether it is bought and what the wallet holds. Shop
 * drives it: first Initialize with a flag, which finds the toggle and the price tag, then
 * Initialize with the bought state, then ShowAffordable whenever the wallet is displayed. Entries
 * never touch coins or the stored flags.
 */
#include "game/shop/ShopItem.h"

#include <string>

#include "engine/Color.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace {
// The price tag's colour when the wallet pays it, and when it does not.
constexpr engine::Color kPriceColor{1.0f, 0.82f, 0.25f, 1.0f};
constexpr engine::Color kLockedPriceColor{0.55f, 0.52f, 0.64f, 1.0f};

// Ignores a handle that is unset or whose object is destroyed, so the optional looks may be left
// out of a scene.
void SetActiveIf(engine::ObjectHandle& h, bool active) {
  if (engine::SceneObject* o = h.get(); o && !o->destroyed() && o->activeSelf() != active)
    o->SetActive(active);
}
}  // namespace

void ShopItem::Created() {
  FindParts();
}

// Fills only empty handles, so it can run from both Created and Initialize, and parts set
// beforehand are kept.
void ShopItem::FindParts() {
  if (!toggle) toggle = object().GetComponentInChildren<engine::Toggle>(true);
  if (!priceTag) priceTag = object().GetComponentInChildren<engine::Text>(true);
}

bool ShopItem::Buy() {
  if (hasBeenSold) return false;
  // Sets hasBeenSold, which makes a second Buy return false.
  Initialize(true);
  Select();
  return true;
}

// Does not check that the entry is bought; Shop::Activate does that before calling.
void ShopItem::Select() {
  if (engine::Toggle* t = toggle.get()) t->SetIsOn(true);
  Behaviour();
}

void ShopItem::Deselect() {
  if (engine::Toggle* t = toggle.get()) t->SetIsOn(false);
}

void ShopItem::Initialize() {
  if (engine::Text* t = priceTag.get()) t->text = std::to_string(price);
}

void ShopItem::Initialize(ItemFlags item) {
  // The shop numbers its entries from its own Created hook, which a scene built in one batch
  // runs before the entries' own.
  FindParts();
  if (engine::Toggle* t = toggle.get()) t->SetIsOn(item == ItemFlags::Item1);
  Initialize();
  itemNumber_ = item;
}

// For an unbought entry, the coin and the lock are left to ShowAffordable, which knows the wallet.
// ShowAffordable skips bought entries, so both must be hidden here.
void ShopItem::Initialize(bool alreadyBought) {
  Initialize();
  hasBeenSold = alreadyBought;
  if (alreadyBought) setAppearanceToSold();
  if (engine::Text* t = priceTag.get()) t->SetEnabled(!alreadyBought);
  SetActiveIf(soldBadge, alreadyBought);
  if (alreadyBought) {
    SetActiveIf(coinIcon, false);
    SetActiveIf(lockIcon, false);
  }
}

void ShopItem::Initialize(ItemFlags item, bool alreadyBought) {
  // Must come first: this overload looks up the parts that the next one changes.
  Initialize(item);
  Initialize(alreadyBought);
}

void ShopItem::ShowAffordable(int coins) {
  if (hasBeenSold) return;
  const bool locked = coins < price;
  SetActiveIf(lockIcon, locked);
  SetActiveIf(coinIcon, !locked);
  if (engine::Text* t = priceTag.get()) t->color = locked ? kLockedPriceColor : kPriceColor;
}
