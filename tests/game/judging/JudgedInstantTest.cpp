// A gesture judged at its own instant, through the real input path (stamped events into the
// engine's input, both detectors, the cleaning area): where the obstacle was when the finger
// lifted or the stroke passed the swipe distance, not where the frame that noticed it left it.
#include <string>
#include <vector>

#include "JudgingFixture.h"
#include "engine/World.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/obstacles/Object_Trash.h"

using engine::Key;
using engine::Vec2;
using Strings = std::vector<std::string>;

namespace {

class JudgedInstantTest : public JudgingFixture {
 protected:
  // The instant on the input clock at which `body`'s object is at height y.
  double InstantAt(const engine::Body& body, float y) {
    const engine::Time& t = world().time();
    const double scaled = t.physicsTime + (body.object().position().y - y) / -body.velocity().y;
    return t.realTime + (scaled - t.time);
  }
};

// A cup slides down at 4 units a second; the finger lifts some time around the instant its centre
// crosses the zone's centre, inside a frame that ends 0.09 s after that instant. Judged at the
// frame, the cup would always be 0.36 below the centre: GOOD. Judged at the lift: the grade of
// where it was then.
struct LiftCase {
  double fromCrossing;  // seconds from the instant the cup is at the centre
  const char* hit;
};
class TapLiftedMidFrame : public JudgedInstantTest,
                          public ::testing::WithParamInterface<LiftCase> {};

TEST_P(TapLiftedMidFrame, IsGradedWhereTheObstacleWasWhenTheFingerLifted) {
  const LiftCase c = GetParam();
  auto* cup = AddObstacle<Object_Trash>("Cup", {0, 0.5f});
  auto* body = cup->object().GetComponent<engine::Body>();
  body->SetVelocity({0, -4.0f});
  Settle();
  const double start = world().time().realTime;
  const double crossing = InstantAt(*body, 0.0f);
  input().PointerDown(0, kCentre, start + 0.001);
  world().Frame(0.02);
  const double lift = crossing + c.fromCrossing;
  input().PointerUp(0, kCentre, lift);
  world().Frame(crossing + 0.09 - world().time().realTime);
  EXPECT_EQ(Events(), (Strings{"enter Cup", c.hit}));
  EXPECT_NEAR(zone->lastJudgement().lateSeconds(), c.fromCrossing, 1e-4);
  EXPECT_DOUBLE_EQ(zone->lastJudgement().time, lift);
}
INSTANTIATE_TEST_SUITE_P(Cases, TapLiftedMidFrame,
                         ::testing::Values(LiftCase{0.0, "hit TRASH EXCELLENT (Excellent)"},
                                           LiftCase{-0.05, "hit TRASH GREAT (Great)"},
                                           LiftCase{0.03, "hit TRASH EXCELLENT (Excellent)"},
                                           LiftCase{0.08, "hit TRASH GOOD (Good)"}));

// One natural drag of 100 pixels to the right, 10 pixels a frame, over a drunk guy who wants a
// swipe right: the stroke passes 20 pixels five times, but only the first swipe is judged as one;
// the others go on in the same direction and find nothing, which is no miss.
TEST_F(JudgedInstantTest, AHundredPixelDragOverADrunkGuyIsOneHitAndNoMiss) {
  auto* guy = AddObstacle<Object_DrunkGuy>("Guy", {2.5f, 0});
  guy->isRight = true;
  Settle();
  input().PointerDown(0, kCentre);
  Tick();
  for (int i = 1; i <= 10; ++i) {
    input().PointerMove(0, {kCentre.x + 10.0f * static_cast<float>(i), kCentre.y});
    Tick();
  }
  input().PointerUp(0, {kCentre.x + 100.0f, kCentre.y});
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter Guy", "hit DRUNK EXCELLENT (Excellent)"}));

  // A stroke that turns gives its new direction, judged as usual: nothing wants a swipe up.
  Events().clear();
  input().PointerDown(0, kCentre);
  Tick();
  input().PointerMove(0, {kCentre.x + 30.0f, kCentre.y});
  Tick();
  input().PointerMove(0, {kCentre.x + 30.0f, kCentre.y + 30.0f});
  Tick();
  input().PointerUp(0, {kCentre.x + 30.0f, kCentre.y + 30.0f});
  Tick();
  EXPECT_EQ(Events(), (Strings{"miss NONE SWIPE_RIGHT", "miss NONE SWIPE_UP"}));
}

// Several moves in one frame: the swipe (its direction decided by the frame's latest point, as
// ever) carries the time of the first move that lay past the swipe distance; a key its press.
std::vector<double>& SwipeTimes() {
  static std::vector<double> times;
  return times;
}
void RecordSwipe(const SwipeData& d) {
  SwipeTimes().push_back(d.Time);
}

TEST_F(JudgedInstantTest, ASwipeCarriesTheTimeItsStrokePassedTheSwipeDistance) {
  SwipeTimes().clear();
  SwipeDetector::OnSwipe.Subscribe(&RecordSwipe);
  const double t0 = world().time().realTime;
  input().PointerDown(0, kCentre, t0 + 0.001);
  Tick();
  const double t1 = world().time().realTime;
  input().PointerMove(0, {kCentre.x, kCentre.y + 15.0f}, t1 + 0.010);
  input().PointerMove(0, {kCentre.x, kCentre.y + 25.0f}, t1 + 0.030);  // past 20: this one
  input().PointerMove(0, {kCentre.x, kCentre.y + 60.0f}, t1 + 0.050);
  input().KeyPressed(Key::D, t1 + 0.070);
  Tick();
  SwipeDetector::OnSwipe.Unsubscribe(&RecordSwipe);
  ASSERT_EQ(SwipeTimes().size(), 2u);
  EXPECT_DOUBLE_EQ(SwipeTimes()[0], t1 + 0.070) << "the key (keys come first in a frame)";
  EXPECT_DOUBLE_EQ(SwipeTimes()[1], t1 + 0.030);
}

// The swipe distance is in the canvas's reference pixels (1920 tall): on a 540 x 960 window a
// stroke of 11 screen pixels is 22 of them, and swipes; on the 1080 x 1920 screen it does not.
TEST_F(JudgedInstantTest, TheSwipeDistanceIsTheSameStrokeOnAnyScreen) {
  for (const float height : {1920.0f, 960.0f}) {
    engine::Camera::SetScreenSize(height * 9.0f / 16.0f, height);
    Events().clear();
    const Vec2 from{100.0f, 100.0f};
    input().PointerDown(0, from);
    Tick();
    input().PointerMove(0, {from.x, from.y + 11.0f});
    Tick();
    input().PointerUp(0, {from.x, from.y + 11.0f});
    Tick();
    EXPECT_EQ(Events(), height == 960.0f ? Strings{"miss NONE SWIPE_UP"} : Strings{"miss NONE TAP"})
        << height;
  }
  engine::Camera::ResetScreenSize();
}

// Frozen (the continue offer, a pause, a count-in, the game-over screen set the time scale to 0):
// K and the swipe keys clean nothing and miss nothing; the obstacle waits.
TEST_F(JudgedInstantTest, KeysWhileTheGameIsFrozenChangeNothing) {
  AddObstacle<Object_Trash>("Cup", {0, 0});
  Settle();
  Events().clear();
  world().time().timeScale = 0.0f;
  input().KeyPressed(Key::K);
  input().KeyPressed(Key::W);
  Tick();
  input().PointerDown(0, kCentre);
  Tick();
  input().PointerUp(0, kCentre);
  Tick();
  EXPECT_EQ(Events(), Strings{});
  EXPECT_EQ(zone->objects.size(), 1u);
  world().time().timeScale = 1.0f;
  input().KeyPressed(Key::K);
  Tick();
  EXPECT_EQ(Events(), (Strings{"hit TRASH EXCELLENT (Excellent)"}));
}

// The press that left the last screen (RETRY on the game-over screen, a menu button) went down
// before this scene's detectors were there; lifted in the new scene, it is no tap and no miss.
TEST_F(JudgedInstantTest, APressThatBeganBeforeTheSceneIsNeverJudged) {
  Events().clear();
  world().Destroy(world().Find("InputDetector"));
  input().PointerDown(0, kCentre);
  input().PointerDown(1, kCentre);
  Tick();
  engine::SceneObject* detectors = Make("InputDetector");
  detectors->AddComponent<SwipeDetector>();
  detectors->AddComponent<TouchNHoldDetector>();
  Tick();
  input().PointerUp(0, kCentre);
  input().PointerMove(1, {kCentre.x, kCentre.y + 200.0f});
  Tick();
  input().PointerUp(1, {kCentre.x, kCentre.y + 200.0f});
  Tick();
  EXPECT_EQ(Events(), Strings{});
  // A touch that begins in the scene is judged as ever.
  Tap(kCentre);
  EXPECT_EQ(Events(), Strings{"miss NONE TAP"});
}

}  // namespace
