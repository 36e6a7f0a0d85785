#pragma once

#include <string>
#include <vector>

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/ui/UiEvent.h"
#include "game/state/ItemFlags.h"
#include "game/state/RunState.h"

namespace engine {
class Text;
}
class ShopItem;

// The shop panel of the menu: a list of entries (ShopItem components under the shop's object,
// numbered Item1, Item2, ... in hierarchy order) bought with the wallet's coins, one bought entry
// selected at a time.
//
// Its bought set and its selection are static, so they outlive the menu scene; other parts read
// the selection through GetSelectedItem to pick the selected skin's assets
// (ItemFlagsHelper::ToIndex(Shop::GetSelectedItem())). Both start as Item1 (the default item,
// always bought) at process start and are replaced from the settings store ("ItemFlags",
// "SelectedItem") whenever the shop is initialised. A write that changes what the player owns
// flushes, and a purchase (coins, bought set, selection) is one flush, so a crash finds the
// coins and the item together before the purchase or after it, never the coins paid alone.
class Shop : public engine::Component {
 public:
  static ItemFlags itemsThatHaveBeenBought;
  static ItemFlags& selectedItem;  // RunState::selectedItem
  // Raised after a purchase went through (the item, its price), and when the selection changes
  // to another item (the new one). For watchers such as the run trace; the shop reads neither.
  static EventChannel<ItemFlags, int> OnBought;
  static EventChannel<ItemFlags> OnSelected;

  static constexpr const char* kItemFlagsKey = "ItemFlags";
  static constexpr const char* kSelectedItemKey = "SelectedItem";
  static constexpr const char* kContent = "Content";

  // Scene-set.
  engine::ObjectHandle ConfirmWindow;
  engine::Handle<engine::Text> CurrencyIndicator;
  // The confirmation's question; it names the entry and its price.
  engine::Handle<engine::Text> ConfirmText;
  // The dialogue's title and its two buttons' labels: it asks either "buy this?" or, for a
  // skin the wallet cannot pay yet, says so and offers the free coins.
  engine::Handle<engine::Text> ConfirmTitle, ConfirmLabel, CancelLabel;
  // The dialogue's FREE COINS, for a skin the wallet cannot pay: the menu opens the free-coins
  // panel.
  engine::UiEvent<> onWantsCoins;
  // Scene-set: the moment of a purchase, a banner over the list ("<skin> IS YOURS!") with a
  // pop animation (trigger kCelebrate), shown kCelebrateSeconds of real time.
  engine::ObjectHandle Celebration;
  engine::Handle<engine::Text> CelebrationText;
  static constexpr float kCelebrateSeconds = 2.0f;
  static constexpr const char* kCelebrate = "Celebrate";

  // The entry waiting for the confirmation, or none.
  engine::Handle<ShopItem> BufferedItemToBuy;

  void Created() override;
  void Destroyed() override;

  // In this order: closes the confirmation, reloads the wallet, loads the bought set, numbers
  // the entries, marks the bought ones, selects the stored one, sizes the content area.
  void InitializeShop();
  void InitializeCurrency();
  // The wallet in decimal into CurrencyIndicator, and each entry's locked look for it.
  void DisplayCurrency();
  void LoadBoughtItems();
  void SaveBoughtItems();
  void LoadSelectedItem();
  void SaveSelectedItem();
  void InitializeItemFlags();
  void InitializeItemsBought();
  void InitializeSelectedItem();
  // "Content"'s size delta becomes (0, the sum of the heights of the buttons under it): three
  // entries 300 tall make it 900. Gaps are the entries' own art.
  void SetContentWindowSize();

  // A press on an entry: one not bought opens the dialogue (the confirmation when the wallet
  // pays, else the price, the wallet and a way to the free coins); a bought one is selected.
  void OnSelect(engine::SceneObject* go);
  // Whether the open dialogue is the "not enough coins" one.
  bool askingForCoins() const { return askingForCoins_; }
  // The dialogue's first button: buys, or (not enough coins) closes and raises onWantsCoins.
  void ConfirmSale();
  void CancelSale();
  // Pays and marks bought; coins go back when the item turns out bought already.
  void Buy(ShopItem* itemToBuy);
  void UpdateItemFlags(ShopItem* itemBought);
  // Selects a bought item and stores it (logs its flag name, "Item2").
  void Activate(ShopItem* itemToActivate);
  // Back to Item1 bought and selected; writes "ItemFlags" only, refreshes nothing.
  void ResetItems();

  static ItemFlags GetSelectedItem();

  // The entries in the order they were numbered.
  const std::vector<engine::Handle<ShopItem>>& Items() const { return items_; }

 private:
  void Celebrate(const std::string& name);
  engine::Routine HideCelebrationLater();
  engine::RoutineHandle celebrating_;
  void SetDialogue(const char* title, const std::string& text, const char* yes, const char* no);

  std::vector<engine::Handle<ShopItem>> items_;
  bool askingForCoins_ = false;
};
