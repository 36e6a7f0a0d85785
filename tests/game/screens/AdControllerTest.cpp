// The ad controller: what each show result does for the place that asked for the video.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScreensFixture.h"
#include "engine/Log.h"
#include "engine/animation/Animator.h"
#include "game/screens/AdController.h"
#include "game/screens/AdMenu.h"

namespace {

using platform::ads::AdContent;
using platform::ads::ShowCallback;
using platform::ads::ShowResult;

// Helpers shared by the suites below. The controller and the menu are looked up anew on each call,
// because a scene change can replace the objects behind them.
class AdControllerTest : public ScreensFixture {
 protected:
  AdController* controller() { return static_instance::Get(AdController::adcontroller); }
  // The menu's offer, pressed as a player does: "FREE COINS", then "WATCH".
  void WatchForCoins() {
    Press("FreeCoinsButton");
    Press("WatchButton");
  }
  // Index in the captured log of the first line exactly `text` at `level`, or -1.
  static int LogIndex(std::string_view text, engine::LogLevel level) {
    // Text and level must both match: a result logged with the right words at the wrong level
    // gives -1.
    const auto& lines = engine::Log::Captured();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text == text && lines[i].level == level) {
        // A match under another topic fails the test, yet its index is still returned so the order
        // checks can go on.
        EXPECT_EQ(lines[i].topic, "ads") << text;
        return static_cast<int>(i);
      }
    return -1;
  }
  AdMenu* Menu() { return world().FindComponent<AdMenu>(true); }
};

// ---------------------------------------------------------------- the ad menu

struct MenuCase {
  const char* name;
  ScreensFixture::AdMode mode;
  bool giveUp;  // close the video and give up the reward
  bool rewarded;
};
class AdControllerMenuTest : public AdControllerTest,
                             public ::testing::WithParamInterface<MenuCase> {};

// The wallet starts at 7 rather than 0, so a payment that overwrites the balance shows as well as
// a missing one: a finished video gives 7 + 20 = 27, and the other outcomes leave 7.
TEST_P(AdControllerMenuTest, OnlyAFinishedVideoPaysTwentyCoins) {
  const MenuCase& c = GetParam();
  settings().SetInt(CurrencyTracker::kKey, 7);
  UseAds(c.mode);
  EnterMenu();
  Run(2.0);  // the house videos are ready 1.5 s after the service started
  WatchForCoins();
  ASSERT_NE(controller(), nullptr);
  // (A failed show's result is already in, a frame after the press.)
  if (c.mode != ScreensFixture::AdMode::Fail) {
    EXPECT_TRUE(controller()->videoAd) << "asked for by the ad menu";
  }
  // Giving up takes two presses, since a rewarded video asks for confirmation after the close
  // control.
  if (c.giveUp) {
    Run(1.0);
    Press("HouseAdClose");
    Press("HouseAdGiveUp");
  }
  // A house video plays for 12 s, so 13 s leaves time for its result. In the unrewarded cases the
  // same wait would bring out a late payment.
  Run(13.0);
  EXPECT_FALSE(Shown("HouseAd"));
  EXPECT_FALSE(controller()->videoAd) << "cleared by every rewarded result";

  const int ad = LogIndex("AD", engine::LogLevel::Info);
  const int here = LogIndex("HERE", engine::LogLevel::Info);
  // Without a reward the coin may still be hidden, so the search includes inactive objects.
  auto* coin = world().FindIncludingInactive("RewardCoin");
  auto* coinAnim = coin->GetComponent<engine::Animator>();
  if (!c.rewarded) {
    EXPECT_EQ(CurrencyTracker::GetCurrency(), 7);
    EXPECT_EQ(ad, -1);
    EXPECT_EQ(here, -1);
    EXPECT_EQ(coinAnim->TriggerCount(AdMenu::kSpawnCoin), 0);
    return;
  }
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 27);
  // The default of -1 tells a balance that was never saved from a wrong one.
  EXPECT_EQ(settings().GetInt(CurrencyTracker::kKey, -1), 27) << "saved";
  EXPECT_TRUE(coin->activeInHierarchy());
  EXPECT_EQ(coinAnim->TriggerCount(AdMenu::kSpawnCoin), 1);
  EXPECT_TRUE(coinAnim->GetBool(AdMenu::kFadeAway));
  // This must hold before the order is compared: with "AD" missing, its index of -1 would let any
  // logged "HERE" pass.
  ASSERT_GE(ad, 0);
  EXPECT_GT(here, ad) << "\"AD\", then \"HERE\"";
}

INSTANTIATE_TEST_SUITE_P(
    Menu, AdControllerMenuTest,
    ::testing::Values(MenuCase{"Finished", ScreensFixture::AdMode::Ok, false, true},
                      MenuCase{"Skipped", ScreensFixture::AdMode::Ok, true, false},
                      MenuCase{"SkippedByItself", ScreensFixture::AdMode::Skip, false, false},
                      MenuCase{"Failed", ScreensFixture::AdMode::Fail, false, false}),
    CaseName{});

// Going into a run and back builds a second AdMenu. The controller has to point at that one, or
// the coin animation would be asked of a menu that has gone with its scene.
TEST_F(AdControllerTest, TheRewardReachesTheAdMenuOfAMenuEnteredAgain) {
  settings().SetInt(CurrencyTracker::kKey, 0);
  EnterMenu();
  AdMenu* first = Menu();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(controller()->admenu.get(), &first->object());
  StartRun();
  Press("PauseButton");
  Press("PauseMainMenuButton");  // asks
  Press("PauseMainMenuButton");  // leaves
  ASSERT_EQ(world().sceneName(), scenes::kMainMenuScene);
  Tick();
  AdMenu* second = Menu();
  ASSERT_NE(second, nullptr);
  // From here on the first menu is only an address to compare with; it must not be dereferenced
  // after its scene is left.
  ASSERT_NE(second, first);

  WatchForCoins();
  Run(13.0);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 20);
  EXPECT_EQ(controller()->admenu.get(), &second->object());
  EXPECT_TRUE(second->Coin->activeInHierarchy());
  EXPECT_EQ(second->CoinAnimation->TriggerCount(AdMenu::kSpawnCoin), 1);
  EXPECT_GE(LogIndex("AD", engine::LogLevel::Info), 0);
}

// ---------------------------------------------------------------- the plain video

struct PlainCase {
  const char* name;
  ScreensFixture::AdMode mode;
  // One press is enough to skip here: the plain video has no question to confirm.
  bool close;
  const char* line;
  engine::LogLevel level;
};
class AdControllerPlainTest : public AdControllerTest,
                              public ::testing::WithParamInterface<PlainCase> {};

// Whatever the result, the game over animation is triggered once; only the log line and its level
// differ.
TEST_P(AdControllerPlainTest, LogsTheResultAndPlaysTheGameOverAnimation) {
  const PlainCase& c = GetParam();
  UseAds(c.mode);
  EnterMenu();
  gm()->ChangeScene(scenes::kGameScene);
  Run(2.0);
  auto* anim = world().Find("GameOver")->GetComponent<engine::Animator>();
  ASSERT_NE(anim, nullptr);
  // Clearing here leaves only lines from this show to be counted below.
  engine::Log::ClearCaptured();

  controller()->ShowVideoAd();
  Run(0.5);
  if (c.close) {
    ASSERT_TRUE(Shown("HouseAd"));
    Press("HouseAdClose");
  }
  Run(13.0);
  EXPECT_EQ(anim->TriggerCount(GameOver::kTriggerGameOver), 1);
  // All three expected lines begin with "The ad ", so a result reported twice, or two different
  // results, gives a count of 2. The check after it says which line it was.
  int resultLines = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text.rfind("The ad ", 0) == 0) ++resultLines;
  EXPECT_EQ(resultLines, 1);
  EXPECT_GE(LogIndex(c.line, c.level), 0) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Plain, AdControllerPlainTest,
                         ::testing::Values(PlainCase{"Finished", ScreensFixture::AdMode::Ok, false,
                                                     "The ad was seen.", engine::LogLevel::Info},
                                           PlainCase{"Skipped", ScreensFixture::AdMode::Ok, true,
                                                     "The ad was skipped before reaching the end.",
                                                     engine::LogLevel::Info},
                                           PlainCase{"Failed", ScreensFixture::AdMode::Fail, false,
                                                     "The ad failed to be shown.",
                                                     engine::LogLevel::Error}),
                         CaseName{});

// ---------------------------------------------------------------- one video at a time

// A service whose readiness and results the test hands out itself.
class ScriptedAds final : public platform::ads::AdService {
 public:
  void Initialize(std::string_view, bool) override { initialized = true; }
  bool IsInitialized() const override { return initialized; }
  // A video on show makes the service not ready, so a second one cannot start until Close.
  bool IsReady(std::string_view) const override { return ready && !pending; }
  // Content is always showable, which leaves IsReady as the only thing that holds a request back.
  std::optional<AdContent> GetContent(std::string_view placementId) override {
    AdContent content;
    content.placementId.assign(placementId);
    content.showable = true;
    return content;
  }
  // Nothing plays: the placement is recorded and the callback is kept until the test calls Close.
  void Show(const AdContent& content, ShowCallback done) override {
    shows.push_back(content.placementId);
    pending = std::move(done);
  }
  bool IsShowing() const override { return static_cast<bool>(pending); }
  // The video closes; its result arrives between frames, on the main thread.
  void Close(ShowResult result) {
    // The callback is moved out and the member cleared before the call, so code run by the result
    // already sees IsShowing as false and can start another show without its new callback being
    // wiped. Close needs a Show before it.
    ShowCallback done = std::move(pending);
    pending = nullptr;
    done(result);
  }

  bool initialized = false;
  bool ready = false;
  // Set exactly while a video counts as showing.
  ShowCallback pending;
  std::vector<std::string> shows;
};

TEST_F(AdControllerTest, ANewRequestReplacesAWaitStillPending) {
  ScriptedAds scripted;
  // The scripted service goes in before the controller exists, because the controller initializes
  // the service by its first frame.
  platform::ads::AdServices::Set(&scripted);
  settings().SetInt(CurrencyTracker::kKey, 0);
  auto* c = Make("AdController")->AddComponent<AdController>();
  Tick();
  ASSERT_TRUE(scripted.initialized);

  c->ShowRewardedVideoAd(true);  // the menu asks; nothing is ready
  Tick(5);
  EXPECT_TRUE(c->IsWaiting());
  c->ShowRewardedVideoAd(false);  // then a lost run asks
  Tick(5);
  EXPECT_TRUE(scripted.shows.empty());

  // Readiness would release both waits at once if the first were still alive; a single recorded
  // show proves it was replaced.
  scripted.ready = true;
  Tick();
  ASSERT_EQ(scripted.shows, std::vector<std::string>{"rewardedVideo"});
  EXPECT_FALSE(c->IsWaiting());
  // The last request passed false, so even a finished video pays no coins. Had the menu's request
  // survived, the wallet would read 20.
  scripted.Close(ShowResult::Finished);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0) << "the reward follows the last request";
  // The service is ready again after Close, so a leftover wait would show its video within these
  // ten frames.
  Tick(10);
  EXPECT_EQ(scripted.shows.size(), 1u) << "the first request's wait never shows a second video";
}

}  // namespace
