/*
 * Runs the shop from stored settings to screen and back. Created loads the wallet and the bought
 * set, then numbers, marks and selects the entries. A press comes in through OnSelect, which
 * activates a bought entry or parks an unbought one in BufferedItemToBuy until ConfirmSale or
 * CancelSale. Buy moves the coins through CurrencyTracker, then updates the bought set and the
 * selection, which are static and shared by whoever reads them.
 */
#include "game/shop/Shop.h"

#include <cctype>
#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/shop/ShopItem.h"
#include "game/state/CurrencyTracker.h"
#include "game/state/ItemFlagsHelper.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

namespace {
constexpr engine::LogTopic kLog{"shop"};
}  // namespace

ItemFlags Shop::itemsThatHaveBeenBought = ItemFlags::Item1;
// A reference, not a copy: assigning the selection here changes RunState's value directly, so the
// two cannot drift apart.
ItemFlags& Shop::selectedItem = RunState::selectedItem;
EventChannel<ItemFlags, int> Shop::OnBought;
EventChannel<ItemFlags> Shop::OnSelected;

namespace {
// Puts both flag sets back to their process-start values; the next InitializeShop replaces them
// from the settings store.
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  Shop::itemsThatHaveBeenBought = ItemFlags::Item1;
  Shop::selectedItem = ItemFlags::Item1;
});

// Writes `value` under `key` and flushes, unless the store holds it already (the shop saves its
// sets again at every initialisation and when it goes, and those must not cost a disk write).
void SaveOwned(const char* key, int value) {
  platform::SettingsStore& store = platform::Services::Settings();
  // HasKey matters because GetInt falls back to `value` itself: without it, a missing key would
  // look as if it were saved already and would never be written.
  if (store.HasKey(key) && store.GetInt(key, value) == value) return;
  store.SetInt(key, value);
  store.Flush();
}

// A handle can still yield an entry that is already marked destroyed. Both cases become null here,
// so callers need a single check.
ShopItem* Live(const engine::Handle<ShopItem>& h) {
  ShopItem* item = h.get();
  return item && !item->destroyed() ? item : nullptr;
}

void SetActive(const engine::ObjectHandle& h, bool active) {
  if (engine::SceneObject* o = h.get(); o && !o->destroyed()) o->SetActive(active);
}
}  // namespace

ItemFlags Shop::GetSelectedItem() {
  return selectedItem;
}

void Shop::Created() {
  InitializeShop();
}

void Shop::Destroyed() {
  SaveBoughtItems();
}

// InitializeItemsBought needs the numbers from InitializeItemFlags and the set from
// LoadBoughtItems. InitializeSelectedItem must follow it, since Activate ignores an entry not yet
// marked as bought.
void Shop::InitializeShop() {
  SetActive(ConfirmWindow, false);
  InitializeCurrency();
  LoadBoughtItems();
  InitializeItemFlags();
  InitializeItemsBought();
  InitializeSelectedItem();
  SetContentWindowSize();
  // The entries' locked looks follow the wallet: the first DisplayCurrency ran before they were
  // numbered and marked.
  DisplayCurrency();
}

void Shop::InitializeCurrency() {
  CurrencyTracker::LoadCurrencyPersistent();
  DisplayCurrency();
}

void Shop::DisplayCurrency() {
  const int coins = CurrencyTracker::GetCurrency();
  if (engine::Text* t = CurrencyIndicator.get()) t->text = std::to_string(coins);
  for (const auto& h : items_)
    if (ShopItem* item = Live(h)) item->ShowAffordable(coins);
}

void Shop::LoadBoughtItems() {
  platform::SettingsStore& store = platform::Services::Settings();
  // The default is not flushed: a missing key reads as the same 1, so nothing is lost if this
  // write never reaches the disk.
  if (!store.HasKey(kItemFlagsKey)) store.SetInt(kItemFlagsKey, 1);
  itemsThatHaveBeenBought = ItemFlagsHelper::FromInt(store.GetInt(kItemFlagsKey, 1));
}

void Shop::SaveBoughtItems() {
  SaveOwned(kItemFlagsKey, ItemFlagsHelper::ToInt(itemsThatHaveBeenBought));
}

void Shop::LoadSelectedItem() {
  platform::SettingsStore& store = platform::Services::Settings();
  if (!store.HasKey(kSelectedItemKey)) store.SetInt(kSelectedItemKey, 1);
  selectedItem = ItemFlagsHelper::FromInt(store.GetInt(kSelectedItemKey, 1));
}

void Shop::SaveSelectedItem() {
  SaveOwned(kSelectedItemKey, ItemFlagsHelper::ToInt(selectedItem));
  kLog.Info(ToString(selectedItem));
}

// An entry's flag comes from its position alone, and the settings store keeps only flags.
// Reordering the entries, or inserting one before the end, would therefore hand a bought flag to a
// different skin; new entries belong at the end. Clearing items_ first lets the shop be
// initialised again without listing entries twice.
void Shop::InitializeItemFlags() {
  std::vector<ShopItem*> found;
  object().GetComponentsInChildren<ShopItem>(found);
  items_.clear();
  ItemFlags flag = ItemFlags::Item1;
  for (ShopItem* item : found) {
    items_.emplace_back(item);
    item->Initialize(flag);
    flag = ItemFlagsHelper::Next(flag);
  }
}

void Shop::InitializeItemsBought() {
  for (const auto& h : items_)
    if (ShopItem* item = Live(h))
      item->Initialize(ItemFlagsHelper::IsSet(itemsThatHaveBeenBought, item->ItemNumber()));
}

void Shop::InitializeSelectedItem() {
  // This sets selectedItem before Activate compares it, so restoring the stored selection raises
  // no OnSelected, and SaveOwned finds nothing new to write.
  LoadSelectedItem();
  for (const auto& h : items_) {
    ShopItem* item = Live(h);
    if (!item) continue;
    if (item->ItemNumber() == selectedItem)
      Activate(item);
    else
      item->Deselect();
  }
}

void Shop::SetContentWindowSize() {
  engine::SceneObject* content = object().FindDescendant(kContent);
  // Without such a descendant, an object of that name anywhere in the world is taken instead.
  if (!content) content = world().Find(kContent);
  auto* rect = content ? content->GetComponent<engine::RectTransform>() : nullptr;
  if (!rect) {
    kLog.Warning(
        "Shop finds no \"Content\" object with a RectTransform under the shop, so the list keeps "
        "its "
        "size; put the entries' buttons under one named \"Content\"");
    return;
  }
  std::vector<engine::Button*> buttons;
  content->GetComponentsInChildren<engine::Button>(buttons);
  float height = 0.0f;
  for (const engine::Button* b : buttons)
    if (const auto* r = b->object().GetComponent<engine::RectTransform>()) height += r->size().y;
  // ShopScrollView works out how far the list can move from this height, so a button missing from
  // the sum would leave the last entries out of reach.
  rect->sizeDelta = {0.0f, height};
}

void Shop::OnSelect(engine::SceneObject* go) {
  ShopItem* item = go ? go->GetComponent<ShopItem>() : nullptr;
  if (!item) return;
  if (item->GetHasBeenSold()) {
    Activate(item);
    return;
  }
  const std::string name = item->displayName.empty() ? std::string("this skin") : item->displayName;
  const int wallet = CurrencyTracker::GetCurrency();
  // Set for both dialogues, but only the buying one uses it: with askingForCoins_ true,
  // ConfirmSale goes through CancelSale, which clears it.
  BufferedItemToBuy = item;
  // The same boundary as MakeSale: a wallet of 150 is offered a price of 150, and 149 gets the
  // other dialogue.
  if (wallet >= item->GetPrice()) {
    askingForCoins_ = false;
    SetDialogue("NEW SKIN", "Buy " + name + "\nfor " + std::to_string(item->GetPrice()) + " coins?",
                "BUY", "CANCEL");
  } else {
    // A press must never go unanswered: say what is missing and where coins come from.
    askingForCoins_ = true;
    SetDialogue("NOT ENOUGH COINS",
                name + " costs " + std::to_string(item->GetPrice()) + " coins.\nYou have " +
                    std::to_string(wallet) + ": watch a video for more.",
                "FREE COINS", "OK");
  }
  SetActive(ConfirmWindow, true);
}

void Shop::Celebrate(const std::string& name) {
  engine::SceneObject* banner = Celebration.get();
  if (!banner) return;
  if (engine::Text* t = CelebrationText.get()) {
    t->text = name + " IS YOURS!";
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold
    // for bytes above 127, hence the cast to unsigned char first.
    for (char& c : t->text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  banner->SetActive(true);
  if (auto* anim = banner->GetComponent<engine::Animator>()) anim->SetTrigger(kCelebrate);
  // Stops the timer of an earlier purchase, which would hide the new banner too soon. With
  // purchases at 0 s and 1.5 s, the banner goes at 3.5 s, not at 2 s.
  if (celebrating_) StopRoutine(celebrating_);
  celebrating_ = StartRoutine(HideCelebrationLater());
}

engine::Routine Shop::HideCelebrationLater() {
  co_await engine::WaitRealSeconds{kCelebrateSeconds};
  // Cleared so that the next Celebrate does not try to stop a routine that has already run out.
  celebrating_ = {};
  if (engine::SceneObject* banner = Celebration.get()) banner->SetActive(false);
}

void Shop::SetDialogue(const char* title, const std::string& text, const char* yes,
                       const char* no) {
  if (engine::Text* t = ConfirmTitle.get()) t->text = title;
  if (engine::Text* t = ConfirmText.get()) t->text = text;
  if (engine::Text* t = ConfirmLabel.get()) t->text = yes;
  if (engine::Text* t = CancelLabel.get()) t->text = no;
}

void Shop::ConfirmSale() {
  if (askingForCoins_) {
    // Closes the dialogue and resets askingForCoins_ before the event, so listeners find the shop
    // with no dialogue pending.
    CancelSale();
    onWantsCoins.Raise();
    return;
  }
  // An entry destroyed while the dialogue was open becomes null here; Buy then returns before any
  // coins move, and the window still closes.
  Buy(Live(BufferedItemToBuy));
  BufferedItemToBuy.reset();
  SetActive(ConfirmWindow, false);
}

void Shop::CancelSale() {
  BufferedItemToBuy.reset();
  askingForCoins_ = false;
  SetActive(ConfirmWindow, false);
}

void Shop::Buy(ShopItem* itemToBuy) {
  if (!itemToBuy) return;
  const int price = itemToBuy->GetPrice();
  // The coins, the bought set and the selection land in one flush at the end of Buy.
  const platform::SettingsStore::OneSave save(platform::Services::Settings());
  // Checks the wallet again, because it may have changed since OnSelect compared it with the
  // price. A refusal leaves coins, flags and selection as they were.
  if (!CurrencyTracker::MakeSale(price)) return;
  const bool sold = itemToBuy->Buy();
  // The entry refuses when it is bought already, so the payment is undone: 200 coins less 150
  // leaves 50, and this brings back 200. GetHasBeenSold is true in that case too, so the entry
  // still gets its flag and is selected below, but OnBought and the banner are skipped.
  if (!sold) CurrencyTracker::IncreaseCurrency(price);
  DisplayCurrency();
  if (sold) {
    OnBought.Raise(itemToBuy->ItemNumber(), price);
    Celebrate(itemToBuy->displayName.empty() ? std::string("THE SKIN") : itemToBuy->displayName);
  }
  if (itemToBuy->GetHasBeenSold()) {
    UpdateItemFlags(itemToBuy);
    Activate(itemToBuy);
  }
  SaveBoughtItems();
}

void Shop::UpdateItemFlags(ShopItem* itemBought) {
  // The union keeps earlier purchases, and adding a flag that is already set changes nothing.
  itemsThatHaveBeenBought = itemsThatHaveBeenBought | itemBought->ItemNumber();
}

void Shop::Activate(ShopItem* itemToActivate) {
  if (!itemToActivate || !itemToActivate->GetHasBeenSold()) return;
  itemToActivate->Select();
  // Taken before the assignment so that only a real change is announced. Selecting the current
  // entry again still runs Select, but raises nothing; when OnSelected is raised, the new
  // selection has already been saved.
  const ItemFlags before = selectedItem;
  selectedItem = itemToActivate->ItemNumber();
  SaveSelectedItem();
  if (selectedItem != before) OnSelected.Raise(selectedItem);
}

void Shop::ResetItems() {
  itemsThatHaveBeenBought = ItemFlags::Item1;
  selectedItem = ItemFlags::Item1;
  SaveBoughtItems();
}
