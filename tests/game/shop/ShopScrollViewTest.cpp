// The shop's list scrolling in the menu's real scene, with a fourth and a fifth skin handed in as
// rows (the shop's code as it is), through the UI router as a mouse or a finger would.
//
// Five entries of 300 make a list of 1500 in a window of 1080: it scrolls by 420 canvas pixels.
// At the reference screen size a canvas pixel is a screen pixel.
#include <algorithm>
#include <string>

#include "engine/ui/RectTransform.h"
#include "game/screens/MenuSceneFixture.h"
#include "game/shop/PlayerSkin.h"
#include "game/shop/Shop.h"
#include "game/shop/ShopScrollView.h"
#include "game/state/CurrencyTracker.h"
#include "game/state/ItemFlagsHelper.h"
#include "scenes/MenuParts.h"

namespace {

using engine::Vec2;

constexpr scenes::menu::ShopSkinRow kFiveSkins[] = {
    {"default", "Night Street", "Neon lights after the club", 0},
    {"beach", "Beach Party", "Boardwalk over the sand", 150},
    {"space", "Space Station", "Conveyor deck in orbit", 300},
    {"ice", "Ice Rink", "Test row four", 450},
    {"lava", "Lava Lake", "Test row five", 600},
};
constexpr float kOverflow = 5 * 300.0f - 1080.0f;  // 420

class ShopScrollViewTest : public MenuSceneFixture {
 protected:
  void OpenShopWith(int coins) {
    scenes::menu::UseShopRows(kFiveSkins);  // reset with the process state after the test
    world().developmentMode = true;         // no intro
    settings().SetInt("Currency", coins);
    LoadMenu();
    Tap("ShopButton");
    view = Obj("ShopList")->GetComponent<ShopScrollView>();
    ASSERT_NE(view, nullptr);
  }
  PlayerSkin* Entry(const std::string& prefix) {
    return Obj("Skin " + prefix)->GetComponent<PlayerSkin>();
  }
  float ContentY() {
    return Obj("Content")->GetComponent<engine::RectTransform>()->anchoredPosition.y;
  }
  // A finger down at `from`, moved in steps of 20 px to `to`, lifted there, then a frame.
  void DragFinger(Vec2 from, Vec2 to) {
    router->PointerDown(0, from);
    Step();
    const Vec2 step = (to - from) * (20.0f / std::max(1.0f, (to - from).Length()));
    for (Vec2 at = from; (to - at).Length() > 20.0f; at += step) router->PointerMove(0, at);
    router->PointerMove(0, to);
    Step();
    router->PointerUp(0, to);
    Step();
  }

  ShopScrollView* view = nullptr;
};

TEST_F(ShopScrollViewTest, FiveEntriesMakeTheListTheSumOfTheirHeightsWithTheBarShown) {
  OpenShopWith(0);
  EXPECT_FLOAT_EQ(Obj("Content")->GetComponent<engine::RectTransform>()->sizeDelta.y, 1500.0f);
  EXPECT_FLOAT_EQ(view->Overflow(), kOverflow);
  EXPECT_TRUE(Active("ScrollBar"));
  EXPECT_EQ(Entry("lava")->ItemNumber(), ItemFlags::Item5) << "numbered like the others";
  EXPECT_FLOAT_EQ(view->Offset(), 0.0f);
}

TEST_F(ShopScrollViewTest, TheWheelScrollsByItsStepAndClampsAtBothEnds) {
  OpenShopWith(0);
  const Vec2 list = CentreOf("ShopList");
  router->Wheel(list, -1.0f);  // one notch towards the player: down the list
  Step();
  EXPECT_FLOAT_EQ(view->Offset(), 150.0f);
  EXPECT_FLOAT_EQ(ContentY(), 150.0f) << "the content moved with it";
  router->Wheel(list, -5.0f);
  Step();
  EXPECT_FLOAT_EQ(view->Offset(), kOverflow) << "pinned at the last entry";
  router->Wheel(list, 1.0f);
  Step();
  EXPECT_FLOAT_EQ(view->Offset(), kOverflow - 150.0f);
  router->Wheel(list, 9.0f);
  Step();
  EXPECT_FLOAT_EQ(view->Offset(), 0.0f) << "pinned at the top";
  // Over the wallet above the list (a cover takes it) nothing moves.
  router->Wheel(CentreOf("ShopWallet"), -1.0f);
  Step();
  EXPECT_FLOAT_EQ(view->Offset(), 0.0f);
}

TEST_F(ShopScrollViewTest, ADragThatStartsOnAnEntryScrollsAndBuysNothing) {
  OpenShopWith(1000);
  const Vec2 beach = CentreOf("Skin beach");
  DragFinger(beach, beach + Vec2{0, 100});  // the finger pushes the list up by 100
  EXPECT_FLOAT_EQ(view->Offset(), 100.0f);
  EXPECT_FALSE(Active("ConfirmWindow")) << "a drag is not a press on the entry";
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 1000);
  DragFinger(beach, beach + Vec2{0, 1000});
  EXPECT_FLOAT_EQ(view->Offset(), kOverflow);
  DragFinger(CentreOf("Skin space"), CentreOf("Skin space") - Vec2{0, 1000});
  EXPECT_FLOAT_EQ(view->Offset(), 0.0f);
  EXPECT_FALSE(Active("ConfirmWindow"));
  // A tap on the same entry still opens its confirmation.
  Tap("Skin beach");
  EXPECT_TRUE(Active("ConfirmWindow"));
}

TEST_F(ShopScrollViewTest, TheLastEntryScrolledIntoViewCanBeBought) {
  OpenShopWith(600);
  // At rest the fifth entry's middle lies below the window's bottom edge.
  const Vec2 bottomOfWindow = CentreOf("ShopList") - Vec2{0, 1080.0f * 0.5f - 10.0f};
  EXPECT_LT(CentreOf("Skin lava").y, bottomOfWindow.y);
  Tap("Skin lava");  // out of sight below the list, so out of reach
  EXPECT_FALSE(Active("ConfirmWindow"));
  DragFinger(CentreOf("Skin space"), CentreOf("Skin space") + Vec2{0, 600});
  ASSERT_FLOAT_EQ(view->Offset(), kOverflow);
  EXPECT_GT(CentreOf("Skin lava").y, bottomOfWindow.y) << "now inside the window";
  Tap("Skin lava");
  ASSERT_TRUE(Active("ConfirmWindow"));
  // The dialogue covers the list: a wheel over it scrolls nothing.
  router->Wheel(CentreOf("ShopList"), 3.0f);
  EXPECT_FLOAT_EQ(view->Offset(), kOverflow);
  Tap("ConfirmButton");
  EXPECT_TRUE(Entry("lava")->GetHasBeenSold());
  EXPECT_EQ(Shop::GetSelectedItem(), ItemFlags::Item5);
  EXPECT_EQ(settings().GetInt("ItemFlags", -1), 1 | 16);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0);
}

}  // namespace
