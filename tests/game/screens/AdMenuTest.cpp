// The menu's coins-for-a-video offer: a video watched to the end pays 20 coins once and plays the
// coin; a skipped or failed one pays nothing.
#include <set>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/screens/AdController.h"
#include "game/screens/AdMenu.h"
#include "game/screens/MenuSceneFixture.h"
#include "game/state/CurrencyTracker.h"

namespace {

using platform::ads::ShowResult;

class AdMenuTest : public MenuSceneFixture {
 protected:
  void SetUp() override {
    MenuSceneFixture::SetUp();
    world().developmentMode = true;
  }
  engine::Animator* coin() { return Obj("RewardCoin")->GetComponent<engine::Animator>(); }
  AdController* controller() { return static_instance::Get(AdController::adcontroller); }
};

TEST_F(AdMenuTest, AFinishedVideoPaysTwentyCoinsSavedAndPlaysTheCoin) {
  settings().SetInt("Currency", 35);
  LoadMenu();
  Tap("FreeCoinsButton");
  Tap("WatchButton");
  Step();
  ASSERT_EQ(ads.shown, std::vector<std::string>{"rewardedVideo"});
  EXPECT_FALSE(Active("RewardCoin"));
  ads.Deliver(ShowResult::Finished);
  Step();

  EXPECT_EQ(CurrencyTracker::GetCurrency(), 55);
  EXPECT_EQ(settings().GetInt("Currency", 0), 55) << "saved";
  EXPECT_TRUE(Active("RewardCoin"));
  EXPECT_EQ(coin()->TriggerCount(AdMenu::kSpawnCoin), 1);
  EXPECT_TRUE(coin()->GetBool(AdMenu::kFadeAway));
  EXPECT_EQ(Layer("AdMenu"), "OnDisplay");
  EXPECT_FALSE(controller()->videoAd);
  // "AD" from the ad menu, then "HERE" from the controller.
  const auto& lines = engine::Log::Captured();
  size_t ad = lines.size(), here = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text == "AD") ad = i;
    if (lines[i].text == "HERE") here = i;
  }
  ASSERT_LT(ad, lines.size());
  EXPECT_LT(ad, here);
  EXPECT_EQ(Obj("WalletCoins")->GetComponent<engine::Text>()->text, "55")
      << "the menu's wallet follows";
}

TEST_F(AdMenuTest, ASkippedOrFailedVideoPaysNothing) {
  for (const ShowResult result : {ShowResult::Skipped, ShowResult::Failed}) {
    SCOPED_TRACE(platform::ads::ToString(result));
    settings().SetInt("Currency", 35);
    CurrencyTracker::LoadCurrencyPersistent();
    LoadMenu();
    ads.shown.clear();
    Tap("FreeCoinsButton");
    Tap("WatchButton");
    Step();
    ASSERT_EQ(ads.shown.size(), 1u);
    ads.Deliver(result);
    Step();
    EXPECT_EQ(CurrencyTracker::GetCurrency(), 35);
    EXPECT_EQ(settings().GetInt("Currency", 0), 35);
    EXPECT_FALSE(Active("RewardCoin"));
    EXPECT_FALSE(controller()->videoAd);
  }
}

// The press is answered in its frame: WATCH turns into a disabled "LOADING" whose dots count
// until the video is ready, then the video shows and the button is itself again.
TEST_F(AdMenuTest, AVideoNotReadyYetShowsLoadingAndIsShownOnTheFirstFrameItIs) {
  ads.ready = false;
  LoadMenu();
  Tap("FreeCoinsButton");
  auto label = [&] { return Obj("WatchButton Label")->GetComponent<engine::Text>()->text; };
  auto* watch = Obj("WatchButton")->GetComponent<engine::Button>();
  EXPECT_EQ(label(), "WATCH");
  Tap("WatchButton");
  EXPECT_EQ(label().rfind("LOADING", 0), 0u) << label();
  EXPECT_FALSE(watch->IsInteractable());
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) {
    Step();
    seen.insert(label());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"LOADING.", "LOADING..", "LOADING..."}));
  EXPECT_TRUE(ads.shown.empty());
  ads.ready = true;
  Step(2);
  EXPECT_EQ(ads.shown.size(), 1u);
  EXPECT_EQ(label(), "WATCH");
  EXPECT_TRUE(watch->IsInteractable());
}

// BACK while the video is on its way gives the request up: no video starts over the menu.
TEST_F(AdMenuTest, LeavingWhileLoadingCancelsTheVideo) {
  ads.ready = false;
  LoadMenu();
  Tap("FreeCoinsButton");
  Tap("WatchButton");
  Tap("AdBackButton");
  EXPECT_EQ(Layer("AdMenu"), "Default");
  ads.ready = true;
  Step(30);
  EXPECT_TRUE(ads.shown.empty());
  Tap("FreeCoinsButton");
  EXPECT_EQ(Obj("WatchButton Label")->GetComponent<engine::Text>()->text, "WATCH");
  EXPECT_TRUE(Obj("WatchButton")->GetComponent<engine::Button>()->IsInteractable());
}

}  // namespace
