// The page's recording: bounded, as its heap is what the tab holds; and a replay the page
// recorded is played with the page's menu, which has no Quit button (a tap where the button is
// in the window presses nothing on the page, and so in its re-play).
#include <gtest/gtest.h>

#include "app/run/AppOptions.h"
#include "app/run/GameSession.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "app/run/ReplayRecorder.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInputRouter.h"
#include "game/screens/OptionsScreen.h"
#include "support/TempFolder.h"

namespace {

struct Played {
  bool quit = false;
  bool optionsOpen = false;
  engine::Vec2 belowOptions;  // 6 canvas pixels under the Options button as laid out, in pixels
  engine::Vec2 exitButton;    // its centre in pixels, where it is on screen at the end
  bool exitButtonShown = false;
};

Played Play(const Replay& replay) {
  ReplayCheck::ResetProcess();
  AppOptions options;
  options.headless = true;
  GameSession session(options, &replay);
  engine::World& world = session.world();
  engine::UiInputRouter router(world);
  ReplayPlayer player(replay, world, router, nullptr);
  session.Start();
  double delta = 0;
  while (player.BeforeFrame(delta)) world.Frame(delta);
  Played p;
  p.quit = world.quitRequested();
  if (const engine::SceneObject* canvas = world.FindIncludingInactive("OptionsCanvas"))
    if (const auto* screen = canvas->GetComponent<OptionsScreen>())
      p.optionsOpen = screen->isOpen();
  if (const engine::SceneObject* button = world.FindIncludingInactive("OptionsButton")) {
    const auto* rect = button->GetComponent<engine::RectTransform>();
    const engine::Canvas* canvas = engine::Canvas::Of(*button);
    const engine::Vec2 screen = engine::Camera::screenSize();
    if (rect && canvas) {
      const engine::Rect r = rect->CanvasRect(canvas->CanvasSize(screen));
      p.belowOptions = canvas->CanvasToScreen({r.center().x, r.y - 6.0f}, screen);
    }
  }
  if (const engine::SceneObject* exit = world.FindIncludingInactive("ExitButton")) {
    p.exitButtonShown = exit->activeInHierarchy();
    p.exitButton = engine::Canvas::ScreenCentreOf(*exit).value_or(engine::Vec2{});
  }
  return p;
}

// Two seconds on the menu (no intro), with a tap at `at` after the first.
Replay OnTheMenu(const char* recordedBy, const engine::Vec2* at) {
  Replay r;
  r.recordedBy = recordedBy;
  r.developmentMode = true;
  for (uint32_t i = 0; i < 120; ++i) {
    Replay::Frame f;
    f.delta = 1.0 / 60.0;
    f.firstEvent = static_cast<uint32_t>(r.events.size());
    if (at && (i == 60 || i == 62)) {
      Replay::Event e;
      e.type = i == 60 ? engine::RouterEvent::Type::Down : engine::RouterEvent::Type::Up;
      e.x = at->x;
      e.y = at->y;
      e.time = engine::Input::kNow;
      r.events.push_back(e);
      f.eventCount = 1;
    }
    r.frames.push_back(f);
  }
  return r;
}

TEST(PageReplay, ATapWhereTheWindowsQuitButtonIsPressesNothingInAPagesReplay) {
  const Played still = Play(OnTheMenu("window", nullptr));
  ASSERT_TRUE(still.exitButtonShown);
  ASSERT_FALSE(still.quit);
  EXPECT_FALSE(Play(OnTheMenu("page", nullptr)).exitButtonShown);

  // The same tap: the window's replay quits, the page's plays on.
  EXPECT_TRUE(Play(OnTheMenu("window", &still.exitButton)).quit);
  EXPECT_FALSE(Play(OnTheMenu("page", &still.exitButton)).quit);
}

// A phone's page lays its buttons out for fingers: a tap just under the window's Options button
// presses the page's, which is taller. The replay says which layout its screen had, so the re-play
// presses what the player pressed.
TEST(PageReplay, AReplayFromAScreenWithFingersOnlyIsPlayedInTheFingersLayout) {
  const Played still = Play(OnTheMenu("page", nullptr));
  ASSERT_FALSE(still.optionsOpen);
  Replay window = OnTheMenu("page", &still.belowOptions);
  Replay fingers = window;
  fingers.forFingers = true;
  EXPECT_FALSE(Play(window).optionsOpen) << "the tap is outside the window's button";
  EXPECT_TRUE(Play(fingers).optionsOpen) << "the tap is inside the finger-sized button";
  ReplayCheck::ResetProcess();
}

TEST(PageReplay, ARecordingStopsAtItsBoundAndKeepsWhatItHas) {
  ReplayCheck::ResetProcess();
  AppOptions options;
  options.headless = true;
  options.noIntro = true;
  const test_support::TempFolder folder("page-bound");
  options.dataDir = (folder / "data").string();
  options.configDir = (folder / "config").string();
  GameSession session(options);
  ASSERT_TRUE(session.usable());
  engine::UiInputRouter router(session.world());
  ReplayRecorder::Start start{"page", "", 1, true};
  start.reserveBytes = 8;
  start.maxBytes = 30;  // the first frame's delta, then a byte a frame (and the menu's music)
  ReplayRecorder recorder(session, router, start);
  session.Start();
  for (int i = 0; i < 40; ++i) {
    if (i == 35) router.PointerDown(0, {100, 100});  // past the bound: not kept
    recorder.BeginFrame(1.0 / 60.0);
    session.world().Frame(1.0 / 60.0);
  }
  EXPECT_TRUE(recorder.full());
  const size_t kept = recorder.frames();
  EXPECT_GT(kept, 10u);
  EXPECT_LT(kept, 31u);
  Replay r;
  ASSERT_EQ(Replay::Decode(recorder.Encode({}), r), "");
  EXPECT_EQ(r.frames.size(), kept);
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(r.recordedBy, "page");
}

}  // namespace
