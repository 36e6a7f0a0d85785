/*
 * Plays house ads in a test world, frame by frame, and checks when an ad is ready, how it ends,
 * what its controls do and what outlives a detach or a dead world. A test attaches and initializes
 * the service, steps frames until a placement is ready, then passes its content and a counting
 * callback to Show. The world's frames run the video's clock, and a result reaches the callback
 * only in a pump after the one or the press that caused it, so tests step once more before they
 * count. Global new and delete are replaced for the whole test program, but they count only while
 * g_counting is set.
 */
#include "platform/ads/HouseAdService.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/Camera.h"
#include "engine/SortingLayers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiInputRouter.h"
#include "support/EngineFixture.h"

// Counts this program's allocations while a test asks it to (a warm video must make none).
namespace {
// Both atomics are constant-initialized, so they are already valid when operator new runs for
// other static objects before main. They are atomic because any thread may allocate.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace
// The array form new[] ends up here too, since the library's default calls this one. A request for
// 0 bytes becomes 1, because malloc(0) may return null and a plain new must never do so.
void* operator new(std::size_t n) {
  // Relaxed order is enough: the flag only decides whether to count and guards no other data.
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The compiler may call this form when it knows the object's size. Free needs no size, so it is
// ignored, but memory from malloc must still end here.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
// The nothrow forms too: the library's own (used by std::stable_sort's buffer elsewhere in this
// test program) would otherwise hand memory from its allocator to the free above.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  // Null is the answer to a failed request here, where the plain form throws.
  return std::malloc(n ? n : 1);
}
// Runs when a constructor throws after a nothrow new, so it has to match the malloc above.
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

using platform::ads::AdContent;
using platform::ads::HouseAdService;
using platform::ads::ShowResult;
using Mode = HouseAdService::Mode;

namespace {

constexpr const char* kVideo = "video";
constexpr const char* kRewarded = "rewardedVideo";

// Holds one service and one input router on the fixture's world, and tallies the results the
// callbacks receive. Tests reach the overlay by its object names, so renaming an object in the
// service breaks them.
class HouseAdServiceTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The router takes the world, so the base set-up has to come first.
    router_ = std::make_unique<engine::UiInputRouter>(world());
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the service and the router go before the base class
    // tears down the world they were given.
    ads_.reset();
    router_.reset();
    EngineFixture::TearDown();
  }

  // May be called again within a test: the earlier service is destroyed by the assignment, before
  // the new one attaches to the same world. The new one starts its ready wait afresh from
  // Initialize.
  HouseAdService& Start(HouseAdService::Options options = {}) {
    ads_ = std::make_unique<HouseAdService>(options);
    ads_->AttachTo(world());
    ads_->Initialize("1234567", false);
    return *ads_;
  }

  // A callback that counts each result it receives, and how many came from inside a call the
  // test marked (a Show or a press): none ever should.
  platform::ads::ShowCallback Counter() {
    return [this](ShowResult r) {
      // The enum value is the index, so the three results must stay numbered 0 to 2 to fit
      // results_.
      ++results_[static_cast<size_t>(r)];
      if (insideCall_) ++deliveredInside_;
    };
  }
  int Count(ShowResult r) const { return results_[static_cast<size_t>(r)]; }
  int Total() const { return results_[0] + results_[1] + results_[2]; }

  void Show(const char* placement) {
    // ASSERT leaves only this helper, not the calling test. It comes before insideCall_ is set, so
    // a failure here can't leave the mark on.
    std::optional<AdContent> content = ads_->GetContent(placement);
    ASSERT_TRUE(content.has_value()) << placement;
    insideCall_ = true;
    ads_->Show(*content, Counter());
    insideCall_ = false;
  }
  // Waits for readiness (as the game's routine does), then shows.
  void ShowWhenReady(const char* placement) {
    // Bounded at 600 frames, so a service that never gets ready fails the test and doesn't hang
    // it.
    for (int i = 0; i < 600 && !ads_->IsReady(placement); ++i) Step();
    ASSERT_TRUE(ads_->IsReady(placement)) << placement;
    Show(placement);
  }

  engine::Vec2 CentreOf(const char* name) {
    engine::SceneObject* obj = world().Find(name);
    // EXPECT, since ASSERT can't be used in a function that returns a value. A missing control
    // yields the origin, and the test goes on, already failed.
    EXPECT_NE(obj, nullptr) << name << " is not on screen";
    if (!obj) return {};
    auto* rect = obj->GetComponent<engine::RectTransform>();
    engine::Canvas* canvas = engine::Canvas::Of(*obj);
    const engine::Vec2 screen = engine::Camera::screenSize();
    // The rectangle is in canvas units, so it needs the canvas's size for this screen, and its
    // centre must be turned back into screen units for the router.
    const engine::Rect r = rect->CanvasRect(canvas->CanvasSize(screen));
    return canvas->CanvasToScreen(r.center(), screen);
  }
  // A real click at the control's centre, through the same path as the window's mouse.
  void Press(const char* name) {
    // Down and up come with no frame between them, so a test can look at what the press did at
    // once, before any pump has delivered a result.
    const engine::Vec2 at = CentreOf(name);
    insideCall_ = true;
    router_->PointerDown(0, at);
    router_->PointerUp(0, at);
    insideCall_ = false;
  }

  // Find passes over inactive objects. A hidden overlay counts as off screen here, though
  // FindIncludingInactive still returns it.
  bool OnScreen(const char* name) { return world().Find(name) != nullptr; }

  std::unique_ptr<HouseAdService> ads_;
  std::unique_ptr<engine::UiInputRouter> router_;
  std::array<int, 3> results_{};
  bool insideCall_ = false;
  int deliveredInside_ = 0;
};

// ---------------------------------------------------------------------------- readiness

TEST_F(HouseAdServiceTest, ReadyOnlyAfterInitializePlusReadySecondsAndNotWhileShowing) {
  ads_ = std::make_unique<HouseAdService>();
  ads_->AttachTo(world());
  // Time before Initialize must not count towards the wait: after these 5 s the service still
  // needs its full 1.5 s, so it is not ready at 1.4 s and ready at 1.6 s.
  StepSeconds(5.0);
  EXPECT_FALSE(ads_->IsInitialized());
  EXPECT_FALSE(ads_->IsReady(kVideo)) << "never ready before Initialize";

  ads_->Initialize("1234567", true);
  EXPECT_TRUE(LogContains("1234567"));
  EXPECT_TRUE(LogContains("test mode on"));
  StepSeconds(1.4);
  EXPECT_FALSE(ads_->IsReady(kVideo));
  StepSeconds(0.2);
  EXPECT_TRUE(ads_->IsReady(kVideo));
  EXPECT_TRUE(ads_->IsReady(kRewarded));
  EXPECT_FALSE(ads_->IsReady("banner")) << "unknown placements have no content";

  Show(kVideo);
  EXPECT_TRUE(ads_->IsShowing());
  EXPECT_FALSE(ads_->IsReady(kVideo));
  EXPECT_FALSE(ads_->IsReady(kRewarded));
  // The 12 s video needs up to one extra frame to end and one more to deliver its result.
  StepSeconds(12.0 + 2 * kFrame);
  ASSERT_EQ(Count(ShowResult::Finished), 1);
  EXPECT_FALSE(ads_->IsShowing());
  // Ready again 1.5 s after the video closed, not before.
  StepSeconds(1.3);
  EXPECT_FALSE(ads_->IsReady(kVideo));
  StepSeconds(0.3);
  EXPECT_TRUE(ads_->IsReady(kVideo));
}

TEST_F(HouseAdServiceTest, ParsesEveryModeAndRejectsOthers) {
  struct Case {
    const char* text;
    bool ok;
    Mode mode;
  };
  // Matching is exact: upper case, an empty text and a trailing space are all rejected. A rejected
  // text must leave out at Never, the value it starts with.
  for (const Case& c : {Case{"ok", true, Mode::Ok}, Case{"skip", true, Mode::Skip},
                        Case{"fail", true, Mode::Fail}, Case{"never", true, Mode::Never},
                        Case{"none", true, Mode::None}, Case{"OK", false, Mode::Never},
                        Case{"", false, Mode::Never}, Case{"skip ", false, Mode::Never}}) {
    Mode out = Mode::Never;
    EXPECT_EQ(HouseAdService::ParseMode(c.text, out), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(out, c.mode) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_STREQ(HouseAdService::ToString(out), c.text);
    }
  }
}

TEST_F(HouseAdServiceTest, BadOptionsFallBackToDefaultsWithALogLine) {
  HouseAdService::Options bad;
  bad.readySeconds = -1.0;
  bad.videoSeconds = 0.0;
  // NaN makes every ordered comparison false, so a plain "less than or equal to zero" test would
  // let it through. It has to fall back like the negative and the zero.
  bad.selfSkipSeconds = std::numeric_limits<double>::quiet_NaN();
  HouseAdService ads(bad);
  EXPECT_EQ(ads.options().readySeconds, 1.5);
  EXPECT_EQ(ads.options().videoSeconds, 12.0);
  EXPECT_EQ(ads.options().selfSkipSeconds, 3.0);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "videoSeconds"));
}

// ---------------------------------------------------------------------------- modes

struct PlayCase {
  const char* name;
  Mode mode;
  // At 0 the game stands still, yet the video must end at the same moment, because its clock runs
  // on real time.
  float timeScale;
  ShowResult result;
  double endsAt;  // real seconds of video
};

class HouseAdPlayTest : public HouseAdServiceTest,
                        public ::testing::WithParamInterface<PlayCase> {};

TEST_P(HouseAdPlayTest, VideoEndsAtItsTimeOfRealTimeWithItsResult) {
  const PlayCase& c = GetParam();
  HouseAdService::Options options;
  options.mode = c.mode;
  Start(options);
  ShowWhenReady(kRewarded);
  // Set only once the video is up, so the wait for readiness runs at normal speed in each case.
  SetTimeScale(c.timeScale);
  // Brackets the end from both sides. For SkipClosesItself, nothing may have arrived at 2.9 s, and
  // after 0.1 s and two more frames the one result must be there: one frame to close, one to
  // deliver.
  StepSeconds(c.endsAt - 0.1);
  EXPECT_EQ(Total(), 0) << "ended early";
  EXPECT_TRUE(OnScreen("HouseAd"));
  EXPECT_NEAR(ads_->videoTime(), c.endsAt - 0.1, 2 * kFrame);
  StepSeconds(0.1 + 2 * kFrame);
  EXPECT_EQ(Count(c.result), 1);
  EXPECT_EQ(Total(), 1);
  EXPECT_FALSE(OnScreen("HouseAd"));
  EXPECT_EQ(ads_->videoTime(), 0.0);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, HouseAdPlayTest,
    ::testing::Values(PlayCase{"OkFinishes", Mode::Ok, 1.0f, ShowResult::Finished, 12.0},
                      PlayCase{"OkFinishesWhileFrozen", Mode::Ok, 0.0f, ShowResult::Finished, 12.0},
                      PlayCase{"SkipClosesItself", Mode::Skip, 1.0f, ShowResult::Skipped, 3.0}),
    [](const ::testing::TestParamInfo<PlayCase>& param) { return std::string(param.param.name); });

TEST_F(HouseAdServiceTest, FailModeDeliversFailedAtTheNextPumpAndShowsNothing) {
  HouseAdService::Options options;
  options.mode = Mode::Fail;
  Start(options);
  ShowWhenReady(kRewarded);
  EXPECT_EQ(Total(), 0) << "never from inside Show";
  EXPECT_FALSE(OnScreen("HouseAd"));
  // Looks among inactive objects as well, to tell an overlay that was never built from one that is
  // merely hidden.
  EXPECT_EQ(world().FindIncludingInactive("HouseAdClose"), nullptr) << "the overlay was built";
  Step();
  EXPECT_EQ(Count(ShowResult::Failed), 1);
  StepSeconds(1.0);
  EXPECT_EQ(Total(), 1);
}

TEST_F(HouseAdServiceTest, NeverModeIsNeverReadyAndNoneModeHasNoContent) {
  HouseAdService::Options options;
  options.mode = Mode::Never;
  Start(options);
  StepSeconds(10.0);
  EXPECT_FALSE(ads_->IsReady(kVideo));
  EXPECT_FALSE(ads_->IsReady(kRewarded));

  options.mode = Mode::None;
  Start(options);
  StepSeconds(1.6);
  // None still reports ready, so readiness alone doesn't promise content: a caller has to check
  // what GetContent returns before it shows anything.
  EXPECT_TRUE(ads_->IsReady(kRewarded));
  EXPECT_FALSE(ads_->GetContent(kRewarded).has_value());
  EXPECT_FALSE(ads_->GetContent(kVideo).has_value());
}

TEST_F(HouseAdServiceTest, ContentNamesItsPlacementAndWhetherItIsRewarded) {
  Start();
  EXPECT_FALSE(ads_->GetContent("banner").has_value());
  const std::optional<AdContent> plain = ads_->GetContent(kVideo);
  const std::optional<AdContent> rewarded = ads_->GetContent(kRewarded);
  ASSERT_TRUE(plain && rewarded);
  EXPECT_EQ(plain->placementId, kVideo);
  EXPECT_TRUE(plain->showable);
  EXPECT_FALSE(plain->rewarded);
  EXPECT_EQ(rewarded->placementId, kRewarded);
  EXPECT_TRUE(rewarded->rewarded);
}

// ---------------------------------------------------------------------------- bad shows

TEST_F(HouseAdServiceTest, ShowsThatCannotPlayFailOnceWithALogLine) {
  struct Case {
    const char* name;
    AdContent content;
    bool waitReady;
  };
  // Contents are built by hand as placement, showable and rewarded, since GetContent gives nothing
  // for an unknown placement. Each case breaks one condition and keeps the others good.
  const Case cases[] = {
      {"not showable", AdContent{kVideo, false, false}, true},
      {"unknown placement", AdContent{"banner", true, false}, true},
      {"not ready yet", AdContent{kVideo, true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tally and the log are cleared for each case, so an earlier case can't satisfy this one's
    // checks. deliveredInside_ is left to add up and is checked once after the loop.
    results_ = {};
    engine::Log::ClearCaptured();
    Start();
    if (c.waitReady) StepSeconds(1.6);
    insideCall_ = true;
    ads_->Show(c.content, Counter());
    insideCall_ = false;
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "could not be shown"));
    EXPECT_FALSE(OnScreen("HouseAd"));
    // Far longer than the one pump needed, so that a second delivery would show up in the total.
    StepSeconds(0.5);
    EXPECT_EQ(Count(ShowResult::Failed), 1);
    EXPECT_EQ(Total(), 1);
  }
  EXPECT_EQ(deliveredInside_, 0);
}

TEST_F(HouseAdServiceTest, ASecondShowWhileOneIsUpFailsAndTheFirstPlaysOn) {
  Start();
  ShowWhenReady(kVideo);
  Step();
  // Content can still be fetched while a video is up, though IsReady is false. It is Show that
  // turns the request down, and the refusal gets its own result without touching the running
  // video.
  Show(kRewarded);
  Step();
  EXPECT_EQ(Count(ShowResult::Failed), 1);
  EXPECT_TRUE(OnScreen("HouseAd"));
  StepSeconds(12.1);
  EXPECT_EQ(Count(ShowResult::Finished), 1);
  EXPECT_EQ(Total(), 2);
}

// ---------------------------------------------------------------------------- delivery

TEST_F(HouseAdServiceTest, EachResultIsDeliveredExactlyOnceFromALaterPump) {
  Start();
  ShowWhenReady(kVideo);
  // The video ends in some frame's pump; its result arrives at the next frame's pump.
  while (OnScreen("HouseAd")) {
    Step();
    // Stops the loop if the overlay never closes.
    ASSERT_LT(time().frameCount, 2000u);
  }
  EXPECT_EQ(Total(), 0) << "delivered in the frame the video ended";
  EXPECT_TRUE(ads_->IsShowing()) << "a result still to deliver counts as showing";
  Step();
  EXPECT_EQ(Count(ShowResult::Finished), 1);
  StepSeconds(5.0);
  EXPECT_EQ(Total(), 1);
  EXPECT_EQ(deliveredInside_, 0);
}

TEST_F(HouseAdServiceTest, AShowFromInsideACallbackIsAnsweredAtTheFollowingPump) {
  Start();
  StepSeconds(1.6);
  // Zero stands for "not called yet". The callbacks write to these by reference, so both must have
  // run before the test returns.
  uint64_t firstAt = 0, secondAt = 0;
  auto again = [this, &firstAt, &secondAt](ShowResult) {
    firstAt = time().frameCount;
    // Not ready again yet (the video just closed): this show fails, but not in this pump.
    ads_->Show(*ads_->GetContent(kVideo), [this, &secondAt](ShowResult r) {
      EXPECT_EQ(r, ShowResult::Failed);
      secondAt = time().frameCount;
    });
  };
  // Press queues the first result. The next step delivers it in frame N, where the callback's own
  // Show fails and queues another. The step after that delivers it in frame N + 1. A pump that
  // also drained results added while it ran would set both in frame N.
  ads_->Show(*ads_->GetContent(kVideo), again);
  Press("HouseAdClose");
  Step();
  ASSERT_NE(firstAt, 0u);
  EXPECT_EQ(secondAt, 0u);
  Step();
  EXPECT_EQ(secondAt, firstAt + 1);
}

// ---------------------------------------------------------------------------- controls

TEST_F(HouseAdServiceTest, ClosingThePlainVideoSkipsIt) {
  Start();
  ShowWhenReady(kVideo);
  StepSeconds(2.0);
  Press("HouseAdClose");
  EXPECT_EQ(Total(), 0) << "never from inside the press";
  // The overlay goes at once, within the press, while the result waits for the next pump.
  EXPECT_FALSE(OnScreen("HouseAd"));
  Step();
  EXPECT_EQ(Count(ShowResult::Skipped), 1);
  EXPECT_EQ(Total(), 1);
}

// Escape (a phone's back button) is the close control: the plain video is skipped; on the
// rewarded one it asks, and Escape again keeps watching, so the reward is still earned.
TEST_F(HouseAdServiceTest, EscapeClosesThePlainVideoAndOnTheRewardedOneAsksThenKeepsWatching) {
  Start();
  ShowWhenReady(kVideo);
  StepSeconds(2.0);
  world().input().KeyPressed(engine::Key::Escape);
  // A key is acted on in a frame, unlike a router press, so closing by Escape takes one step and
  // the delivery a second one.
  Step();
  EXPECT_FALSE(OnScreen("HouseAd"));
  Step();
  EXPECT_EQ(Count(ShowResult::Skipped), 1);

  ShowWhenReady(kRewarded);
  StepSeconds(2.0);
  world().input().KeyPressed(engine::Key::Escape);
  Step();
  ASSERT_TRUE(OnScreen("HouseAdConfirm"));
  world().input().KeyPressed(engine::Key::Escape);
  Step();
  EXPECT_FALSE(OnScreen("HouseAdConfirm"));
  EXPECT_TRUE(OnScreen("HouseAd"));
  // The video had already run about 2 s, so 12 s more takes it past its end.
  StepSeconds(12.0);
  EXPECT_EQ(Count(ShowResult::Finished), 1);
  EXPECT_EQ(Total(), 2);
}

TEST_F(HouseAdServiceTest, ClosingTheRewardedVideoAsksFirstAndTheVideoWaits) {
  Start();
  ShowWhenReady(kRewarded);
  StepSeconds(4.0);
  Press("HouseAdClose");
  EXPECT_TRUE(OnScreen("HouseAdConfirm"));
  EXPECT_TRUE(ads_->confirmOpen());
  const double stopped = ads_->videoTime();
  StepSeconds(20.0);  // far past the video's end: its clock stands still meanwhile
  // Exact equality on purpose: the clock may not move at all while the question is open. Below, it
  // resumes from this value rather than jumping over the 20 s.
  EXPECT_EQ(ads_->videoTime(), stopped);
  EXPECT_EQ(Total(), 0);

  Press("HouseAdKeepWatching");
  EXPECT_FALSE(OnScreen("HouseAdConfirm"));
  EXPECT_TRUE(OnScreen("HouseAd"));
  StepSeconds(1.0);
  EXPECT_NEAR(ads_->videoTime(), stopped + 1.0, 2 * kFrame);
  EXPECT_EQ(Total(), 0);

  Press("HouseAdClose");
  Press("HouseAdGiveUp");
  EXPECT_FALSE(OnScreen("HouseAd"));
  Step();
  EXPECT_EQ(Count(ShowResult::Skipped), 1);
  EXPECT_EQ(Total(), 1);
  EXPECT_EQ(deliveredInside_, 0);
}

TEST_F(HouseAdServiceTest, TheVideoTakesEveryPressSoTheGameSeesNone) {
  Start();
  StepSeconds(1.6);
  // A point away from the overlay's controls, so during the video only the backdrop is under it.
  const engine::Vec2 street{200.0f, 300.0f};
  router_->PointerDown(1, street);
  EXPECT_FALSE(router_->heldByUi(1)) << "no video: the press is the game's";
  // Released before the video opens, and each later press uses another pointer id, so no press
  // spans both states.
  router_->PointerUp(1, street);
  Step();

  Show(kVideo);
  Step();
  router_->PointerDown(2, street);
  EXPECT_TRUE(router_->heldByUi(2));
  Step();
  EXPECT_EQ(input().touchCount(), 0);
  router_->PointerUp(2, street);
  Step();
  EXPECT_TRUE(OnScreen("HouseAd")) << "a press on the backdrop closes nothing";
}

// ---------------------------------------------------------------------------- the overlay

TEST_F(HouseAdServiceTest, OverlayIsOnTopOnlyWhileAVideoShowsAndSurvivesSceneLoads) {
  world().RegisterScene("Menu", [](engine::World& w) { w.CreateObject("MenuThing"); });
  // Loaded once up front, so the second load further down replaces a live scene while the video is
  // running.
  world().LoadSceneNow("Menu");
  Start();
  EXPECT_FALSE(OnScreen("HouseAd"));
  ShowWhenReady(kRewarded);
  engine::SceneObject* root = world().Find("HouseAd");
  ASSERT_NE(root, nullptr);
  auto* canvas = root->GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortingLayer, "Ads");
  EXPECT_EQ(engine::SortingLayers::Order("Ads"), 100);
  EXPECT_FALSE(OnScreen("HouseAdConfirm"));

  StepSeconds(6.2);
  world().LoadSceneNow("Menu");
  EXPECT_TRUE(OnScreen("HouseAd"));
  EXPECT_TRUE(OnScreen("HouseAdClose"));
  // The trailer plays: a countdown, a progress bar that follows the video, sliding obstacles.
  const auto* countdown = world().Find("HouseAdCountdown")->GetComponent<engine::Text>();
  // 12 - 6.2 leaves 5.8 s, which must read 6: the seconds left are not cut down to 5.
  EXPECT_EQ(countdown->text, "REWARD IN 6");
  const auto* bar = world().Find("HouseAdProgress")->GetComponent<engine::Image>();
  // 6.2 / 12 is about 0.517, and the tolerance of 0.01 allows for 0.12 s of video, room for the
  // stepping of frames.
  EXPECT_NEAR(bar->fillAmount, 6.2f / 12.0f, 0.01f);
  EXPECT_TRUE(OnScreen("HouseAdObstacle0") || OnScreen("HouseAdObstacle1") ||
              OnScreen("HouseAdObstacle2") || OnScreen("HouseAdObstacle3"));

  StepSeconds(6.1);
  EXPECT_EQ(Count(ShowResult::Finished), 1);
  EXPECT_FALSE(OnScreen("HouseAd"));
  // The same pointer as before the scene load and the close, so the overlay is hidden and reused,
  // never rebuilt.
  EXPECT_EQ(world().FindIncludingInactive("HouseAd"), root) << "built once and kept";
}

TEST_F(HouseAdServiceTest, PlainVideoCountsDownAsAnAd) {
  Start();
  ShowWhenReady(kVideo);
  StepSeconds(0.5);
  // 11.5 s are left and the text reads 12, as minutes and seconds.
  EXPECT_EQ(world().Find("HouseAdCountdown")->GetComponent<engine::Text>()->text, "AD 0:12");
}

TEST_F(HouseAdServiceTest, ASecondVideoAndEveryFrameOfItAllocateNothing) {
  Start();
  ShowWhenReady(kRewarded);  // the first show builds the overlay
  // The warm-up has to open and dismiss the question too, or building it for the first time would
  // be counted in the measured run.
  Press("HouseAdClose");
  Press("HouseAdKeepWatching");
  StepSeconds(12.1);
  ASSERT_EQ(Count(ShowResult::Finished), 1);
  StepSeconds(1.6);
  // Content and callback are made before counting starts, since the strings and the function
  // object in them may allocate.
  std::optional<AdContent> content = ads_->GetContent(kRewarded);
  platform::ads::ShowCallback done = Counter();
  ASSERT_TRUE(content && ads_->IsReady(kRewarded));

  g_allocations = 0;
  g_counting = true;
  ads_->Show(*content, std::move(done));
  // Everything in the program is counted here, so an allocation by any other part of the world's
  // frame fails the test as well. The two loops give 900 frames, which must cover the whole 12 s
  // video and its delivery: kFrame has to stay above about 13.3 ms.
  for (int i = 0; i < 300; ++i) world().Frame(kFrame);
  router_->PointerDown(0, CentreOf("HouseAdClose"));
  router_->PointerUp(0, CentreOf("HouseAdClose"));
  router_->PointerDown(0, CentreOf("HouseAdKeepWatching"));
  router_->PointerUp(0, CentreOf("HouseAdKeepWatching"));
  for (int i = 0; i < 600; ++i) world().Frame(kFrame);
  // Switched off before the checks, so nothing they allocate is counted.
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(Count(ShowResult::Finished), 2);
}

// ---------------------------------------------------------------------------- lifetime

TEST_F(HouseAdServiceTest, DetachRemovesTheOverlayAndStopsThePump) {
  Start();
  ShowWhenReady(kVideo);
  // Cuts the video off but doesn't drop its result: the callback is held as Failed until some
  // world pumps the service again.
  ads_->Detach();
  Step();
  EXPECT_EQ(world().FindIncludingInactive("HouseAd"), nullptr);
  EXPECT_EQ(world().FindIncludingInactive("HouseAdClose"), nullptr);
  EXPECT_EQ(Total(), 0) << "no pump, no delivery";
  ads_->AttachTo(world());
  Step();
  EXPECT_EQ(Count(ShowResult::Failed), 1) << "the video cut off by Detach";
}

TEST_F(HouseAdServiceTest, AWorldThatDiesFirstLeavesTheServiceSafe) {
  ads_ = std::make_unique<HouseAdService>();
  {
    // Declared inside the block so that it dies while the service is still attached and a video is
    // up. Step drives the fixture's world, so this one is run through its own Frame.
    engine::World other;
    ads_->AttachTo(other);
    ads_->Initialize("1234567", false);
    // 120 frames have to outlast the 1.5 s wait, which needs a kFrame of more than 12.5 ms.
    for (int i = 0; i < 120; ++i) other.Frame(kFrame);
    Show(kVideo);
    other.Frame(kFrame);
  }
  EXPECT_FALSE(ads_->attached());
  EXPECT_EQ(ads_->videoTime(), 0.0);
  ads_->AttachTo(world());
  Step();
  EXPECT_EQ(Count(ShowResult::Failed), 1);
  // Initialize isn't called again: being initialized belongs to the service, not to the world it
  // was attached to.
  ShowWhenReady(kVideo);
  EXPECT_TRUE(OnScreen("HouseAd")) << "a new overlay in the new world";
}

}  // namespace
