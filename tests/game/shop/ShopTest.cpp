// The skin shop through the menu's real scene (prices 0, 150 and 300), and a bare shop for the
// content height and the refund path.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/screens/MenuSceneFixture.h"
#include "game/shop/PlayerSkin.h"
#include "game/shop/Shop.h"
#include "game/state/CurrencyTracker.h"
#include "game/state/ItemFlagsHelper.h"
#include "platform/Services.h"
#include "platform/settings/FileSettingsStore.h"
#include "scenes/PlayerSkins.h"
#include "support/TempFolder.h"

namespace {

// Each test sets up the settings first and loads the menu second, since the scene's shop takes its
// bought set, selection and wallet from there. Results are then checked twice, in the live entries
// and in the stored keys. Bought skins are a bit mask (1, 2 and 4 for the three rows) and the
// selection is the single bit of one of them.
class ShopTest : public MenuSceneFixture {
 protected:
  void SetUp() override {
    MenuSceneFixture::SetUp();
    world().developmentMode = true;
  }
  // The coins are stored before the menu loads, so the entries come up already priced against this
  // wallet. A test that wants other skins owned or selected has to write those keys before calling
  // this.
  void OpenShopWith(int coins) {
    settings().SetInt("Currency", coins);
    LoadMenu();
    Tap("ShopButton");
  }
  // The prefix has to be one of the loaded menu's rows, because the component is taken straight
  // from the object found under that name.
  PlayerSkin* Entry(const char* prefix) {
    return Obj(std::string("Skin ") + prefix)->GetComponent<PlayerSkin>();
  }
  bool Selected(const char* prefix) { return Entry(prefix)->toggle->isOn(); }
  // Reads the entry button's tint: below 1 while the skin is unsold, exactly 1 once it is bought.
  float Multiplier(const char* prefix) {
    return Obj(std::string("Skin ") + prefix)
        ->GetComponent<engine::Button>()
        ->colors.colorMultiplier;
  }
  bool PriceShown(const char* prefix) { return Entry(prefix)->priceTag->enabled(); }
  // Binary mode keeps the bytes as they are on disk, so the text can be changed and written back
  // with nothing else altered.
  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ShopTest, FirstStartWithAnEmptyStoreWritesOneAndOneAndOwnsTheFirstSkin) {
  OpenShopWith(0);
  // The fallback of -1 is no value the shop stores, so a key that was never written fails the
  // check instead of passing by its default.
  EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1);
  EXPECT_EQ(settings().GetInt("SelectedItem", -1), 1);
  EXPECT_TRUE(Entry("default")->GetHasBeenSold());
  EXPECT_TRUE(Selected("default"));
  EXPECT_FALSE(PriceShown("default"));
  EXPECT_TRUE(Entry("default")->soldBadge->activeSelf());
  for (const char* p : {"beach", "space"}) {
    EXPECT_FALSE(Entry(p)->GetHasBeenSold()) << p;
    EXPECT_TRUE(PriceShown(p)) << p;
    EXPECT_FALSE(Selected(p)) << p;
  }
  EXPECT_EQ(Entry("beach")->priceTag->text, "150");
  EXPECT_EQ(Entry("space")->priceTag->text, "300");
  EXPECT_EQ(Entry("beach")->ItemNumber(), ItemFlags::Item2);
  EXPECT_EQ(Entry("space")->ItemNumber(), ItemFlags::Item3);
  // Controllers are counted from 0 while items are bits: Item1 goes with controller 0, Item2 with
  // 1 and Item3 with 2.
  EXPECT_EQ(GameManager::GetSkin(), scenes::PlayerSkinController(0)) << "the selection's skin";
}

TEST_F(ShopTest, ExactlyThePriceOpensTheConfirmationAndBuyingSelectsAndStores) {
  // The edge of affordable: 150 coins against a price of 150 must already count as enough, so the
  // lock is off before the tap.
  OpenShopWith(150);
  EXPECT_FALSE(Entry("beach")->lockIcon->activeSelf());
  Tap("Skin beach");
  ASSERT_TRUE(Active("ConfirmWindow"));
  EXPECT_EQ(Obj("ConfirmText")->GetComponent<engine::Text>()->text,
            "Buy Beach Party\nfor 150 coins?");
  // Taken before the purchase, so that the 1.0 expected after it shows a change and not a look the
  // entry had all along.
  EXPECT_LT(Multiplier("beach"), 1.0f);
  Tap("ConfirmButton");

  EXPECT_FALSE(Active("ConfirmWindow"));
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0);
  EXPECT_EQ(settings().GetInt("Currency", -1), 0);
  EXPECT_TRUE(Entry("beach")->GetHasBeenSold());
  EXPECT_FLOAT_EQ(Multiplier("beach"), 1.0f) << "the bought look";
  EXPECT_FALSE(PriceShown("beach"));
  EXPECT_TRUE(Selected("beach"));
  // The bought set gains a bit, 1 | 2 = 3, whereas the selection below is replaced by the new
  // item's own bit, 2.
  EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1 | 2);
  EXPECT_EQ(settings().GetInt("SelectedItem", -1), 2);
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item2);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Info, "Item2"));
  EXPECT_EQ(GameManager::GetSkin(), scenes::PlayerSkinController(1));
  EXPECT_EQ(Obj("ShopCoins")->GetComponent<engine::Text>()->text, "0");
  // The station is out of reach now: locked.
  EXPECT_TRUE(Entry("space")->lockIcon->activeSelf());
}

// One coin too few is answered, not ignored: the dialogue names the price and the wallet, and
// its OK (like a cancel of a sale) changes nothing.
TEST_F(ShopTest, OneCoinTooFewOrACancelChangesNothing) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "149 coins");
    // Both passes run in one test on one store, so the keys the first pass left are cleared and
    // the second also begins as a first start.
    settings().DeleteAll();
    OpenShopWith(cancel ? 150 : 149);
    if (!cancel) {
      EXPECT_TRUE(Entry("beach")->lockIcon->activeSelf()) << "the locked look";
    }
    Tap("Skin beach");
    ASSERT_TRUE(Active("ConfirmWindow"));
    EXPECT_EQ(Obj("ConfirmTitle")->GetComponent<engine::Text>()->text,
              cancel ? "NEW SKIN" : "NOT ENOUGH COINS");
    // One button serves both dialogues and only its label tells them apart, so the label is what
    // shows which action a press would take.
    EXPECT_EQ(Obj("ConfirmButton Label")->GetComponent<engine::Text>()->text,
              cancel ? "BUY" : "FREE COINS");
    if (!cancel) {
      EXPECT_EQ(Obj("ConfirmText")->GetComponent<engine::Text>()->text,
                "Beach Party costs 150 coins.\nYou have 149: watch a video for more.");
    }
    Tap("CancelButton");
    EXPECT_FALSE(Active("ConfirmWindow"));
    EXPECT_EQ(CurrencyTracker::GetCurrency(), cancel ? 150 : 149);
    EXPECT_FALSE(Entry("beach")->GetHasBeenSold());
    EXPECT_FALSE(Selected("beach"));
    EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1);
    EXPECT_EQ(settings().GetInt("SelectedItem", -1), 1);
  }
}

// The way to more coins: the dialogue's FREE COINS leaves the shop for the free-coins panel,
// and an affordable skin's dialogue after it buys again.
TEST_F(ShopTest, FreeCoinsInTheNotEnoughDialogueOpensTheFreeCoinsPanel) {
  OpenShopWith(20);
  Tap("Skin space");
  ASSERT_TRUE(Active("ConfirmWindow"));
  Tap("ConfirmButton");
  EXPECT_FALSE(Active("ConfirmWindow"));
  // The panels trade places by sorting layer: the one in front is on OnDisplay and the one left
  // behind drops to Default. Checking whether the objects are active would not show the switch.
  EXPECT_EQ(Obj("AdMenu")->GetComponent<engine::Canvas>()->sortingLayer, "OnDisplay");
  EXPECT_EQ(Obj("Shop")->GetComponent<engine::Canvas>()->sortingLayer, "Default");
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 20);
  EXPECT_FALSE(Entry("space")->GetHasBeenSold());
}

// A purchase has its moment: a banner with the skin's name pops over the list and goes after
// two seconds.
TEST_F(ShopTest, APurchaseIsCelebratedForTwoSeconds) {
  OpenShopWith(500);
  EXPECT_FALSE(Active("ShopCelebration"));
  Tap("Skin beach");
  Tap("ConfirmButton");
  ASSERT_TRUE(Entry("beach")->GetHasBeenSold());
  EXPECT_TRUE(Active("ShopCelebration"));
  EXPECT_EQ(Obj("ShopCelebrationText")->GetComponent<engine::Text>()->text,
            "BEACH PARTY IS YOURS!");
  EXPECT_EQ(
      Obj("ShopCelebration")->GetComponent<engine::Animator>()->TriggerCount(Shop::kCelebrate), 1);
  // The two steps bracket the end of the banner's time, 0.2 s before it and 0.2 s after it, which
  // leaves room for the frames the taps themselves take.
  StepSeconds(Shop::kCelebrateSeconds - 0.2);
  EXPECT_TRUE(Active("ShopCelebration"));
  StepSeconds(0.4);
  EXPECT_FALSE(Active("ShopCelebration"));
}

TEST_F(ShopTest, PressingABoughtEntrySelectsItWithoutADialogue) {
  // 1 | 4 = 5 marks the first and third skins as owned, with the second still for sale.
  settings().SetInt("ItemFlags", 1 | 4);
  settings().SetInt("SelectedItem", 1);
  OpenShopWith(500);
  Tap("Skin space");
  EXPECT_FALSE(Active("ConfirmWindow"));
  // The wallet could pay the 300 again, so an unchanged 500 shows that selecting an owned skin
  // charges nothing.
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 500);
  EXPECT_EQ(settings().GetInt("SelectedItem", -1), 4);
  EXPECT_TRUE(Selected("space"));
  EXPECT_EQ(GameManager::GetSkin(), scenes::PlayerSkinController(2));
}

TEST_F(ShopTest, AStoredSelectionThatIsNotBoughtActivatesNothingAndIsKept) {
  settings().SetInt("ItemFlags", 1);
  // Bit 4 is not in the bought set of 1, so no entry may light up, yet the stored choice must not
  // be replaced by the first skin.
  settings().SetInt("SelectedItem", 4);
  OpenShopWith(0);
  for (const char* p : {"default", "beach", "space"}) EXPECT_FALSE(Selected(p)) << p;
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item3);
}

// The three skins grow to fill the list's window (360 each, its 1080): nothing left empty under
// them, no bar and nothing to scroll.
TEST_F(ShopTest, TheSceneListsThreeSkinsFillTheWindowWithoutScrolling) {
  OpenShopWith(0);
  EXPECT_FLOAT_EQ(Obj("Content")->GetComponent<engine::RectTransform>()->sizeDelta.y, 1080.0f);
  EXPECT_FALSE(Active("ScrollBar"));
  // Half the window's 1080 above its centre is its top edge. With entries of 360 the first one's
  // middle lies 180 below that edge, and the third's 2 * 360 + 180 = 900 below.
  const float windowTop = CentreOf("ShopList").y + 540.0f;
  EXPECT_NEAR(CentreOf("Skin default").y, windowTop - 180.0f, 0.5f);
  EXPECT_NEAR(CentreOf("Skin space").y, windowTop - 900.0f, 0.5f) << "the last ends at the bottom";
}

TEST_F(ShopTest, WhatTheShopWroteSurvivesARestartAndADamagedFileFallsBackToTheFirstSkin) {
  const test_support::TempFolder scratch("shop");
  const std::filesystem::path& folder = scratch.path();
  const std::filesystem::path file = folder / "settings.txt";
  {
    platform::FileSettingsStore store(file);
    platform::Services::SetSettings(&store);
    store.SetInt("Currency", 200);
    LoadMenu();
    Tap("ShopButton");
    Tap("Skin beach");
    Tap("ConfirmButton");  // coins, bought set and selection in one flush
    // The store ends with this block, so the service has to point back at the fixture's settings
    // before then or it would be left dangling.
    platform::Services::SetSettings(&settings());
  }
  {
    // A second store object on the same file has only what reached the disk: the set 1 | 2 = 3,
    // the selection 2, and 200 - 150 = 50 coins.
    platform::FileSettingsStore again(file);
    EXPECT_EQ(again.GetInt("ItemFlags", -1), 3);
    EXPECT_EQ(again.GetInt("SelectedItem", -1), 2);
    EXPECT_EQ(again.GetInt("Currency", -1), 50);
  }
  // A byte changed on disk: the file is set aside with one warning, the shop starts over.
  std::string text = Slurp(file);
  // Flipping one bit is certain to change the byte and leaves the file's length as it was, so the
  // damage lies in the content alone.
  text[text.size() / 2] ^= 0x20;
  // The temporary stream closes at the end of this statement, so the changed bytes are in the file
  // before the next store opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  // A new program: the menu's shop gone (it saves into the old store) and the statics as at
  // a process start.
  world().LoadSceneNow(scenes::kGameScene);
  Step();
  // Statics outlive the scene. Left alone they would still hold the beach purchase, and the checks
  // below could not tell a fallback from old memory.
  Shop::itemsThatHaveBeenBought = Shop::selectedItem = ItemFlags::Item1;
  // Cleared before the damaged store is made, so the count below takes in every warning from
  // opening the file and none from earlier steps.
  engine::Log::ClearCaptured();
  platform::FileSettingsStore damaged(file);
  platform::Services::SetSettings(&damaged);
  GameManager::started = true;
  world().LoadSceneNow(scenes::kMainMenuScene);
  Step();
  int warnings = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.level == engine::LogLevel::Warning && line.text.find("damaged") != std::string::npos)
      ++warnings;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item1);
  EXPECT_EQ(damaged.GetInt("ItemFlags", -1), 1);
  EXPECT_EQ(GameManager::GetSkin(), scenes::PlayerSkinController(0));
  // `damaged` is a local and is gone before the fixture's TearDown runs, so the service must not
  // still point at it.
  platform::Services::SetSettings(&settings());
  std::filesystem::remove_all(folder);
}

// ---- a bare shop: entries under "Content" with given heights
class BareShopTest : public EngineFixture {
 protected:
  // Builds one entry for each height, priced 100, 200, 300 and so on in order. Each gets a Text
  // child for its price and a Toggle child for its mark, and the Shop is added to the root before
  // the build ends.
  Shop* MakeShop(std::initializer_list<float> heights) {
    world().BeginBuild();  // the shop's hook runs once its entries are all there
    engine::SceneObject* root = Make("Shop");
    engine::SceneObject* content = Make("Content", root);
    content->AddComponent<engine::RectTransform>();
    int price = 100;
    for (float h : heights) {
      engine::SceneObject* e = Make("Entry", content);
      e->AddComponent<engine::RectTransform>()->sizeDelta = {400.0f, h};
      e->AddComponent<engine::Button>();
      e->AddComponent<PlayerSkin>()->price = price;
      Make("Price", e)->AddComponent<engine::Text>();
      Make("Mark", e)->AddComponent<engine::Toggle>();
      price += 100;
    }
    Shop* shop = root->AddComponent<Shop>();
    world().EndBuild();
    return shop;
  }
};

TEST_F(BareShopTest, TheContentIsTheSumOfTheButtonsHeights) {
  // Uneven heights, 120 + 120 + 80 = 320, tell a true sum apart from one height times the number
  // of entries.
  MakeShop({120.0f, 120.0f, 80.0f});
  const engine::Vec2 size =
      world().Find("Content")->GetComponent<engine::RectTransform>()->sizeDelta;
  EXPECT_EQ(size, (engine::Vec2{0.0f, 320.0f}));
}

TEST_F(BareShopTest, BuyingAnItemBoughtAlreadyGivesTheCoinsBack) {
  Shop* shop = MakeShop({100.0f, 100.0f});
  CurrencyTracker::SetCurrency(500);
  ShopItem* second = shop->Items().at(1).get();
  // The second entry costs 200, so 500 falls to 300. That still covers the price, which the
  // repeated purchase below needs in order to get as far as paying: 300 - 200 + 200 = 300.
  shop->Buy(second);
  ASSERT_TRUE(second->GetHasBeenSold());
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 300);
  shop->Buy(second);  // paid, then refunded
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 300);
  EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1 | 2);
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item2);
  // Too dear: nothing at all.
  CurrencyTracker::SetCurrency(50);
  shop->Buy(shop->Items().at(0).get());
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 50);
}

TEST_F(BareShopTest, ResetItemsGoesBackToTheFirstAndWritesOnlyTheBoughtSet) {
  Shop* shop = MakeShop({100.0f, 100.0f});
  CurrencyTracker::SetCurrency(500);
  // Buying the second item first gives the reset something to undo: the set goes from 3 back to 1
  // and the selection from Item2 to Item1.
  shop->Buy(shop->Items().at(1).get());
  shop->ResetItems();
  EXPECT_EQ(Shop::itemsThatHaveBeenBought, ItemFlags::Item1);
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item1);
  EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1);
  // The purchase stored 2 and the reset changes the selection in memory only, so after it the
  // store and the static disagree.
  EXPECT_EQ(settings().GetInt("SelectedItem", -1), 2) << "not written by the reset";
}

}  // namespace
