// The continue offer of a lost run, in the real game scene, chosen through its buttons.
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "engine/ui/Button.h"
#include "game/judging/CleaningArea.h"

namespace {

constexpr double kExact = 1e-9;
constexpr double kTick = ScreensFixture::kTick;

class ContinueScreenTest : public ScreensFixture {
 protected:
  // The countdown numbers as the player sees them (each change once), until the run ends or
  // `seconds` pass.
  std::vector<std::string> WatchCountdown(double seconds) {
    std::vector<std::string> seen;
    const double end = Now() + seconds;
    while (gameOvers.empty() && Now() < end) {
      if (PanelShown() && (seen.empty() || seen.back() != TextOf("CounterText")))
        seen.push_back(TextOf("CounterText"));
      Tick();
    }
    return seen;
  }
  bool PayLooksEnabled() {
    auto* pay = world().FindIncludingInactive("PayButton")->GetComponent<engine::Button>();
    return pay->colors.normalColor == engine::ColorBlock{}.normalColor;
  }
  static std::vector<std::string> TenToZero() {
    std::vector<std::string> all;
    for (int n = 10; n >= 0; --n) all.push_back(std::to_string(n));
    return all;
  }
};

TEST_F(ContinueScreenTest, PayingWithThirtyCoinsClearsTheLanesAndPlaysOnOnlyAfterTheCountIn) {
  settings().SetInt(CurrencyTracker::kKey, 30);
  StartRun();
  ASSERT_FALSE(Obstacles().empty()) << "the lanes hold obstacles when the run is lost";
  Lose();
  EXPECT_TRUE(Frozen());
  EXPECT_FALSE(PauseButtonShown());
  EXPECT_FALSE(PanelShown()) << "the offer waits 0.75 real seconds";

  EXPECT_NEAR(RunUntil([&] { return PanelShown(); }, 2.0) - lossTime, 0.75, kExact);
  EXPECT_EQ(TextOf("CounterText"), "10");
  EXPECT_EQ(TextOf("WalletText"), "YOU HAVE 30");
  EXPECT_TRUE(PayLooksEnabled());

  Press("PayButton");
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 5);
  EXPECT_EQ(settings().GetInt(CurrencyTracker::kKey, -1), 5) << "the wallet is saved";
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(Obstacles().empty()) << "every obstacle vanished at once";
  EXPECT_EQ(CountIns(), 0u);

  EXPECT_NEAR(RunUntil([&] { return CountIns() == 1; }, 2.0) - pressedAt, 0.75, kExact);
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, Lifebar_Script::kStartHP);

  // The whole count-in is frozen: no drain, no spawn, no pause button.
  Run(1.0);
  CountInBeats();
  EXPECT_TRUE(Frozen());
  EXPECT_FALSE(PauseButtonShown());
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, Lifebar_Script::kStartHP);
  EXPECT_TRUE(Obstacles().empty());

  CountInEnds();
  EXPECT_TRUE(Running());
  EXPECT_TRUE(PauseButtonShown());
  EXPECT_FALSE(ContinueScreen::canContinue) << "the offer of this run is used";
  Run(1.0);
  EXPECT_FALSE(Obstacles().empty()) << "spawning goes on";
  EXPECT_LT(Lifebar_Script::HP, Lifebar_Script::kStartHP) << "the life bar drains again";
  EXPECT_TRUE(gameOvers.empty());
}

// The obstacles a continue clears are the game's doing, not the player's: none of them counts
// as a miss, so no instrument falls silent for them (the music mutes a kind's stem on its
// miss, and only a hit of that kind brings it back).
int g_misses = 0;
void CountMiss(ObjectType, InputType) {
  ++g_misses;
}

TEST_F(ContinueScreenTest, TheObstaclesAContinueClearsAreNotThePlayersMisses) {
  settings().SetInt(CurrencyTracker::kKey, 30);
  StartRun();
  auto* area = world().Find("CleaningArea")->GetComponent<CleaningArea>();
  ASSERT_GT(RunUntil([&] { return !area->objects.empty(); }, 30.0), 0.0)
      << "an obstacle in the zone";
  Lose();
  RunUntil([&] { return PanelShown(); }, 2.0);
  ASSERT_FALSE(area->objects.empty()) << "frozen in the zone at the offer";
  g_misses = 0;
  CleaningArea::OnMiss.Subscribe(&CountMiss);
  sound.calls.clear();
  Press("PayButton");
  RunUntil([&] { return CountIns() == 1; }, 2.0);
  CountInBeats();
  CountInEnds();
  CleaningArea::OnMiss.Unsubscribe(&CountMiss);
  EXPECT_TRUE(area->objects.empty());
  EXPECT_EQ(g_misses, 0);
  for (const std::string& call : sound.Calls("param ")) {
    const bool silenced = call.find("_Volume ") != std::string::npos && call.size() > 2 &&
                          call.compare(call.size() - 2, 2, " 0") == 0;
    EXPECT_FALSE(silenced) << call;
  }
}

// Unanswered, or answered with a pay press the wallet cannot cover, the offer counts 10 to 0 and
// the run ends one second after "0": 11.75 real seconds after the loss.
struct RunOutCase {
  const char* name;
  int wallet;
  bool pressPay;
};
class ContinueRunOutTest : public ContinueScreenTest,
                           public ::testing::WithParamInterface<RunOutCase> {};

TEST_P(ContinueRunOutTest, EndsTheRunElevenPointSevenFiveSecondsAfterTheLoss) {
  const RunOutCase& c = GetParam();
  settings().SetInt(CurrencyTracker::kKey, c.wallet);
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay);
  ASSERT_TRUE(PanelShown());
  EXPECT_FALSE(PayLooksEnabled()) << "fewer than 25 coins: the pay button looks disabled";
  if (c.pressPay) {
    Press("PayButton");
    EXPECT_TRUE(PanelShown()) << "a refused sale changes nothing";
    EXPECT_EQ(CurrencyTracker::GetCurrency(), c.wallet);
  }

  EXPECT_EQ(WatchCountdown(13.0), TenToZero());
  ASSERT_EQ(gameOvers.size(), 1u);
  EXPECT_NEAR(gameOvers[0].at - lossTime, 11.75, kExact);
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(over()->gameOverShown());
  EXPECT_TRUE(ContinueScreen::canContinue);
  EXPECT_EQ(CountIns(), 0u);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), c.wallet) << "a score of 0 earns no coins";
  EXPECT_TRUE(Frozen());
}

INSTANTIATE_TEST_SUITE_P(Offer, ContinueRunOutTest,
                         ::testing::Values(RunOutCase{"NoChoice", 0, false},
                                           RunOutCase{"PayWith24Coins", 24, true}),
                         CaseName{});

TEST_F(ContinueScreenTest, NoThanksEndsTheRunAtOnce) {
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay + 2.0);
  ASSERT_EQ(TextOf("CounterText"), "8");
  Press("NoThanksButton");
  ASSERT_EQ(gameOvers.size(), 1u);
  EXPECT_EQ(gameOvers[0].at, pressedAt);
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(over()->gameOverShown());
  EXPECT_TRUE(ContinueScreen::canContinue);
  Run(12.0);
  EXPECT_EQ(gameOvers.size(), 1u) << "the stopped countdown does not end the run again";
}

// Escape (which a phone's back button sends) on each step of the offer: on the panel it is "no
// thanks"; while a chosen video is fetched it gives up the wait and the offer comes back with
// its countdown going on; on the video it is the close control, and on the rewarded video's
// question it keeps watching, so the reward is still earned.
TEST_F(ContinueScreenTest, EscapeOnThePanelIsNoThanks) {
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay + 2.0);
  ASSERT_TRUE(PanelShown());
  Key(engine::Key::Escape);
  ASSERT_EQ(gameOvers.size(), 1u);
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(over()->gameOverShown());
  EXPECT_TRUE(ContinueScreen::canContinue);
}

TEST_F(ContinueScreenTest, EscapeWhileTheVideoIsFetchedBringsTheOfferBack) {
  UseAds(AdMode::Never);
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay + 2.0);
  Press("VideoButton");
  Run(2.0);
  ASSERT_TRUE(Shown("VideoWaiting"));
  Key(engine::Key::Escape);
  EXPECT_TRUE(PanelShown());
  EXPECT_FALSE(Shown("VideoWaiting"));
  EXPECT_EQ(TextOf("CounterText"), "8");
  EXPECT_TRUE(Interactable("VideoButton")) << "given up by the player, not found unavailable";
  EXPECT_TRUE(gameOvers.empty());
  Run(ContinueScreen::kVideoPatience);
  EXPECT_EQ(gameOvers.size(), 1u) << "the countdown went on from 8 to its end";
}

TEST_F(ContinueScreenTest, EscapeOnTheVideoAsksAndEscapeAgainKeepsWatching) {
  UseAds(AdMode::Ok);
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay + 2.0);
  Press("VideoButton");
  ASSERT_TRUE(Shown("HouseAd"));
  Run(2.0);
  Key(engine::Key::Escape);
  ASSERT_TRUE(Shown("HouseAdConfirm")) << "a rewarded video asks before giving up";
  Key(engine::Key::Escape);
  EXPECT_FALSE(Shown("HouseAdConfirm"));
  EXPECT_TRUE(Shown("HouseAd"));
  EXPECT_FALSE(PanelShown());
  EXPECT_GT(RunUntil([&] { return CountIns() > 0; }, 12.0), 0.0) << "the video earned its continue";
  EXPECT_TRUE(gameOvers.empty());
}

TEST_F(ContinueScreenTest, ASecondLossAfterAContinueEndsTheRunWithoutAnOffer) {
  settings().SetInt(CurrencyTracker::kKey, 30);
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay);
  Press("PayButton");
  Run(ContinueScreen::kResumeDelay);
  CountInBeats();
  CountInEnds();
  ASSERT_TRUE(Running());
  Run(1.0);

  Lose();
  bool offered = false;
  const double ended = RunUntil(
      [&] {
        offered = offered || PanelShown();
        return !gameOvers.empty();
      },
      3.0);
  EXPECT_FALSE(offered);
  EXPECT_NEAR(ended - lossTime, 0.75, kExact);
  EXPECT_TRUE(over()->gameOverShown());
  EXPECT_TRUE(ContinueScreen::canContinue) << "ready for the next run";
}

TEST_F(ContinueScreenTest, ALossInTheFirstSecondAfterTheSceneLoadIsIgnored) {
  EnterMenu();
  gm()->ChangeScene(scenes::kGameScene);
  Tick();
  ASSERT_EQ(world().sceneName(), scenes::kGameScene);
  Run(0.5);
  ASSERT_LT(time().timeSinceSceneLoad, 1.0);
  Lifebar_Script::OnNoHPLeft.Raise();  // as the life bar raises it
  EXPECT_TRUE(Running());
  Run(2.0 * ContinueScreen::kOfferDelay);
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(gameOvers.empty());
  EXPECT_TRUE(ContinueScreen::canContinue);

  // The same delivery a moment later is a loss, with the offer still to make.
  ASSERT_GE(time().timeSinceSceneLoad, 1.0);
  Lifebar_Script::OnNoHPLeft.Raise();
  EXPECT_TRUE(Frozen());
  Run(ContinueScreen::kOfferDelay);
  EXPECT_TRUE(PanelShown());
}

// The video choice, through the house ads' fault modes. A video that finishes continues the run
// through the clear-and-resume and grants no coins; any other outcome brings the offer back
// with its countdown going on from the number it showed, and after a failed or never-ready video
// the video button takes no more presses in this offer. Something is on screen all the while.
enum class AfterPress { Wait, CloseAndGiveUp };
struct VideoCase {
  const char* name;
  ScreensFixture::AdMode mode;
  AfterPress then;
  bool continues;
  bool videoStillOffered;
  double outcomeAfter;  // real seconds from the press to the outcome; < 0: not checked
};
class ContinueVideoTest : public ContinueScreenTest,
                          public ::testing::WithParamInterface<VideoCase> {};

TEST_P(ContinueVideoTest, ContinuesTheRunOrBringsTheOfferBack) {
  const VideoCase& c = GetParam();
  UseAds(c.mode);
  StartRun();
  Lose();
  Run(ContinueScreen::kOfferDelay + 2.0);
  ASSERT_EQ(TextOf("CounterText"), "8");
  ASSERT_TRUE(Interactable("VideoButton"));
  Press("VideoButton");
  const double pressed = pressedAt;

  if (c.then == AfterPress::CloseAndGiveUp) {
    ASSERT_TRUE(Shown("HouseAd")) << "the video is on screen";
    Run(2.0);
    Press("HouseAdClose");
    ASSERT_TRUE(Shown("HouseAdConfirm")) << "a rewarded video asks before giving up";
    Press("HouseAdGiveUp");
  }

  int blankFrames = 0;
  bool videoSeen = false;
  const double outcome = RunUntil(
      [&] {
        if (PanelShown() || CountIns() > 0) return true;
        videoSeen = videoSeen || Shown("HouseAd");
        const bool videoClosed = videoSeen && !Shown("HouseAd");
        if (!videoClosed && !Shown("VideoWaiting") && !Shown("HouseAd")) ++blankFrames;
        return false;
      },
      20.0);
  ASSERT_GT(outcome, 0.0) << "the run never stays frozen for ever";
  EXPECT_EQ(blankFrames, 0) << "the frozen run shows the video or the wait for it";
  if (c.outcomeAfter >= 0.0) {
    EXPECT_NEAR(outcome - pressed, c.outcomeAfter, kTick + kExact);
  }
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0) << "a continue for a video is not paid";
  EXPECT_FALSE(ContinueScreen::canContinue);
  EXPECT_TRUE(Frozen());

  if (c.continues) {
    EXPECT_FALSE(PanelShown());
    EXPECT_TRUE(Obstacles().empty());
    EXPECT_FLOAT_EQ(Lifebar_Script::HP, Lifebar_Script::kStartHP);
    CountInEnds();
    EXPECT_TRUE(Running());
    EXPECT_TRUE(PauseButtonShown());
    EXPECT_TRUE(gameOvers.empty());
    return;
  }
  EXPECT_EQ(TextOf("CounterText"), "8") << "the countdown goes on from the number it showed";
  EXPECT_EQ(Interactable("VideoButton"), c.videoStillOffered);
  EXPECT_TRUE(Interactable("PayButton"));
  // A video with no content brings the offer back inside the press, a frame before `outcome`
  // could see it: hence the one-frame allowance.
  EXPECT_NEAR(RunUntil([&] { return TextOf("CounterText") == "7"; }, 2.0) - outcome, 1.0,
              kTick + kExact);
  EXPECT_NEAR(RunUntil([&] { return !gameOvers.empty(); }, 10.0) - outcome, 9.0, kTick + kExact)
      << "the numbers 8 to 0, a second each, then the end";
  EXPECT_EQ(CountIns(), 0u);
}

using Mode = ScreensFixture::AdMode;
INSTANTIATE_TEST_SUITE_P(
    Video, ContinueVideoTest,
    ::testing::Values(
        // The video plays 12 s; its result comes a frame later, the count-in 0.75 s after that.
        VideoCase{"Finished", Mode::Ok, AfterPress::Wait, true, false, 12.0 + kTick + 0.75},
        VideoCase{"ClosedAndGivenUp", Mode::Ok, AfterPress::CloseAndGiveUp, false, true, -1.0},
        VideoCase{"Skipped", Mode::Skip, AfterPress::Wait, false, true, 3.0 + kTick},
        VideoCase{"Failed", Mode::Fail, AfterPress::Wait, false, false, kTick},
        VideoCase{"NeverReady", Mode::Never, AfterPress::Wait, false, false,
                  ContinueScreen::kVideoPatience},
        VideoCase{"NoContent", Mode::None, AfterPress::Wait, false, false, -1.0}),
    CaseName{});

}  // namespace
