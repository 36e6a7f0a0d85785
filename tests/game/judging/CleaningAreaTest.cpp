/*
 * Plays taps, swipes, holds and keys against obstacles in the cleaning area and checks which one
 * is judged, how it is graded and which events come out. Typically a test places obstacles, lets a
 * physics step list them in the zone, sends input over a few frames and then compares the complete
 * event log. Because the log is compared in order, an extra event or a swapped pair fails just as
 * a wrong grade does. Tests with several phases clear the log between them, since it keeps
 * growing.
 */
#include <string>
#include <vector>

#include "JudgingFixture.h"
#include "common/StaticInstance.h"
#include "engine/World.h"
#include "game/obstacles/Object_Liquid.h"
#include "game/obstacles/Object_Sofa.h"
#include "game/obstacles/Object_Trash.h"

using engine::Key;
using engine::Vec2;
using Strings = std::vector<std::string>;

namespace {

using CleaningAreaTest = JudgingFixture;

TEST_F(CleaningAreaTest, AGestureNothingWantsIsAMissAndChangesNothing) {
  Tap(kCentre);
  EXPECT_EQ(Events(), (Strings{"miss NONE TAP"})) << "an empty zone";

  Events().clear();
  AddObstacle<Object_Sofa>("Sofa", {0, 0});
  Settle();
  // A sofa does not want a tap, so even a tap right on it is a miss of type NONE: the event names
  // the gesture, not the sofa. The sofa stays listed and no grade word is triggered.
  Tap(kCentre);
  EXPECT_EQ(Events(), (Strings{"enter Sofa", "miss NONE TAP"})) << "only a sofa in the tapped lane";
  EXPECT_EQ(zone->objects.size(), 1u);
  EXPECT_EQ(gradeArea->FiredTriggers(), Strings{});
}

// Only the sideways offset of a tap from the chosen obstacle counts, at most touchDeadZone (0.3).
struct LaneCase {
  float obstacleX;
  float tapY;  // world units above the zone
  bool hit;
};
class TapLane : public JudgingFixture, public ::testing::WithParamInterface<LaneCase> {};

// The tap is at x = 0, so obstacleX alone is the sideways offset: 0.3 is still in the lane and
// 0.31 is not, on either side. The last case taps 6.5 units up, far above the zone's top edge at
// 1.4, and still hits.
TEST_P(TapLane, IsInTheObstaclesLaneWithinTheDeadZoneAtAnyHeight) {
  const LaneCase c = GetParam();
  auto* cup = AddObstacle<Object_Trash>("Cup", {c.obstacleX, 0});
  Settle();
  Tap(PixelAt(0, c.tapY));
  if (c.hit) {
    EXPECT_EQ(Events(), (Strings{"enter Cup", "hit TRASH EXCELLENT (Excellent)"}));
    EXPECT_TRUE(zone->objects.empty());
    EXPECT_TRUE(cup->GetWasDisabled()) << "its reaction ran";
  } else {
    EXPECT_EQ(Events(), (Strings{"enter Cup"})) << "out of its lane: no hit and no miss";
    EXPECT_EQ(zone->objects.size(), 1u);
    EXPECT_FALSE(cup->GetWasDisabled());
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, TapLane,
                         ::testing::Values(LaneCase{0.3f, 0, true}, LaneCase{-0.3f, 0, true},
                                           LaneCase{0.31f, 0, false}, LaneCase{-0.31f, 0, false},
                                           LaneCase{0.0f, 6.5f, true}));

TEST_F(CleaningAreaTest, TheLowestCandidateIsChosenAndOnlyItsLaneIsChecked) {
  auto* high = AddObstacle<Object_Trash>("High", {0, 1.0f});
  auto* low = AddObstacle<Object_Trash>("Low", {0, -0.5f});
  Settle();
  // Low at -0.5 is chosen over High at 1.0, although High entered first. Its distance of 0.5 from
  // the zone's centre makes the grade GOOD.
  Tap(kCentre);
  EXPECT_EQ(Events(), (Strings{"enter High", "enter Low", "hit TRASH GOOD (Good)"}));
  EXPECT_TRUE(low->GetWasDisabled());
  EXPECT_FALSE(high->GetWasDisabled());

  // The lower one in another lane: nothing, though the higher one is in the tapped lane.
  Events().clear();
  AddObstacle<Object_Trash>("Aside", {2.5f, -0.8f});
  Settle();
  Tap(kCentre);
  EXPECT_EQ(Events(), (Strings{"enter Aside"}));
  EXPECT_FALSE(high->GetWasDisabled());
}

TEST_F(CleaningAreaTest, OnEqualHeightTheObstacleThatEnteredFirstIsChosen) {
  // Made first but inactive, so it enters only after First has: creation order and entry order
  // disagree, and the test shows that entry order settles the tie.
  auto* later = AddObstacle<Object_Sofa>("Later", {2.5f, 0.5f}, /*active=*/false);
  auto* first = AddObstacle<Object_Sofa>("First", {-2.5f, 0.5f});
  Settle();
  later->object().SetActive(true);
  Settle();
  // A swipe key has no screen position, so obstacles 2.5 units to either side can both be
  // candidates.
  PressKey(Key::W);
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter First", "enter Later", "hit SOFA GOOD (Good)"}));
  EXPECT_TRUE(first->GetWasDisabled());
  EXPECT_FALSE(later->GetWasDisabled());
}

// The vertical distance from the zone's own position decides; the trigger fires before OnHit.
struct GradeCase {
  float dy;
  const char* expected;  // the hit event
};
class Grade : public JudgingFixture, public ::testing::WithParamInterface<GradeCase> {};

// The sign of dy does not matter, and neither does the sofa's x of 1.0. A distance of 0.3 is
// already GOOD while 0.29 is GREAT, and 0.15 is still GREAT while 0.1 is EXCELLENT. The word in
// brackets is the trigger that had fired by the time the hit was raised.
TEST_P(Grade, ByVerticalDistanceFromTheZone) {
  AddObstacle<Object_Sofa>("Sofa", {1.0f, GetParam().dy});
  Settle();
  PressKey(Key::W);
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter Sofa", GetParam().expected}));
  EXPECT_EQ(gradeArea->FiredTriggers().size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Cases, Grade,
                         ::testing::Values(GradeCase{0.3f, "hit SOFA GOOD (Good)"},
                                           GradeCase{-0.3f, "hit SOFA GOOD (Good)"},
                                           GradeCase{0.29f, "hit SOFA GREAT (Great)"},
                                           GradeCase{0.2f, "hit SOFA GREAT (Great)"},
                                           GradeCase{0.15f, "hit SOFA GREAT (Great)"},
                                           GradeCase{-0.15f, "hit SOFA GREAT (Great)"},
                                           GradeCase{0.1f, "hit SOFA EXCELLENT (Excellent)"},
                                           GradeCase{0.0f, "hit SOFA EXCELLENT (Excellent)"}));

TEST_F(CleaningAreaTest, ASwipeIsNeverRejectedForItsLane) {
  AddObstacle<Object_Sofa>("Sofa", {2.5f, 0});
  Settle();
  TouchDown(0, 20, 100);  // the far left, near the bottom of the screen
  Tick();
  // The stroke runs 40 pixels up at world x = (20 - 540) / 120 = -4.33, almost 7 units from the
  // sofa. The hit comes while the finger is still down, so a swipe does not wait for the release.
  TouchMove(0, 20, 140);
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter Sofa", "hit SOFA EXCELLENT (Excellent)"}));
}

// The cup starts at 3.0, above the 2.1 at which a 1.4-high volume begins to overlap the 2.8-high
// zone, and ends near -7. Here the miss carries the obstacle's type and the input is NONE, the
// reverse of an unwanted gesture.
TEST_F(CleaningAreaTest, AnObstacleLeavingUnhandledIsAMissThenAnExit) {
  AddObstacle<Object_Trash>("Cup", {0, 3.0f})
      ->object()
      .GetComponent<engine::Body>()
      ->SetVelocity({0, -10});
  Tick(8);  // 1 s: through the zone and out
  EXPECT_EQ(Events(), (Strings{"enter Cup", "miss TRASH NONE", "exit Cup"}));
  EXPECT_TRUE(zone->objects.empty());
  EXPECT_EQ(gradeArea->TriggerCount(CleaningArea::kMissTrigger), 1) << "the miss cue plays";
}

TEST_F(CleaningAreaTest, ACleanedObstacleLeavingRaisesNeitherMissNorExit) {
  AddObstacle<Object_Sofa>("Sofa", {0, 2.5f})
      ->object()
      .GetComponent<engine::Body>()
      ->SetVelocity({0, -5});
  Tick();  // y = 1.875: inside
  // Whatever height within this frame is used, the sofa is still more than 0.3 above the centre,
  // so the grade is GOOD.
  PressKey(Key::W);
  Tick();
  Tick(8);  // long gone below
  EXPECT_EQ(Events(), (Strings{"enter Sofa", "hit SOFA GOOD (Good)"}));
  EXPECT_EQ(gradeArea->TriggerCount(CleaningArea::kMissTrigger), 0);
}

// A liquid hides itself when cleaned without setting its handled flag; the zone remembers what
// it cleaned, so that leaving is no miss.
TEST_F(CleaningAreaTest, AHoldCleansALiquidWhenRecognisedAndItsVanishingIsNoMiss) {
  auto* liquid = AddObstacle<Object_Liquid>("Liquid", {0.2f, 0.1f});
  Settle();
  TouchDown(0, kCentre.x, kCentre.y);
  Tick(8);
  EXPECT_EQ(Events(), (Strings{"enter Liquid"})) << "1.0 s is not yet a hold";
  // The ninth frame brings the press to 1.125 s. The hit is raised here, with the finger still
  // down, not on release.
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter Liquid", "hit LIQUID EXCELLENT (Excellent)"}));
  EXPECT_FALSE(liquid->object().activeSelf());
  EXPECT_FALSE(liquid->GetWasDisabled());
  TouchUp(0, kCentre.x, kCentre.y);
  Tick(2);
  EXPECT_EQ(Events().size(), 2u) << "and the release adds nothing";
}

TEST_F(CleaningAreaTest, KeyKCleansTheLowestTrashAnywhereOrMisses) {
  AddObstacle<Object_Trash>("Left", {-2.5f, 0.5f});
  AddObstacle<Object_Trash>("Right", {2.5f, -0.2f});
  AddObstacle<Object_Sofa>("Sofa", {0, -1.0f});
  Settle();
  Events().clear();
  // K acts as a tap without a lane. It takes Right at -0.2 first (GREAT), then Left at 0.5 (GOOD),
  // passing over the sofa although that is lowest of all. With no trash left, the third press is a
  // miss.
  PressKey(Key::K);
  Tick();
  PressKey(Key::K);
  Tick();
  PressKey(Key::K);
  Tick();
  EXPECT_EQ(Events(),
            (Strings{"hit TRASH GREAT (Great)", "hit TRASH GOOD (Good)", "miss NONE TAP"}));
}

TEST_F(CleaningAreaTest, GradeSpeedIsTheLaneSpeedOverTwoAndAHalf) {
  EXPECT_FLOAT_EQ(gradeArea->GetFloat("SpeedMultiplier"), 1.0f) << "set when it starts";
  zone->updateGradeSpeed(5.0f);
  EXPECT_FLOAT_EQ(gradeArea->GetFloat("SpeedMultiplier"), 2.0f);
}

// Torn down with the scene is not played past: a miss then would reach the game controller,
// which outlives the scene, in the middle of a load.
TEST_F(CleaningAreaTest, AnObstacleDestroyedInsideIsForgottenWithoutAMiss) {
  auto* cup = AddObstacle<Object_Trash>("Cup", {0, 0});
  Settle();
  // The cup is destroyed while still listed, so the zone has to drop it without treating it as an
  // obstacle that left unhandled.
  world().Destroy(&cup->object());
  Tick();
  EXPECT_EQ(Events(), (Strings{"enter Cup"}));
  EXPECT_TRUE(zone->objects.empty());
}

TEST_F(CleaningAreaTest, ASecondCleaningAreaRemovesItself) {
  engine::SceneObject* other = Make("Other");
  other->AddComponent<engine::BoxTrigger>(engine::Vec2{9.0f, 2.8f});
  other->AddComponent<CleaningArea>();
  Tick();
  EXPECT_EQ(static_instance::Get(CleaningArea::current), zone);
  // The search covers inactive objects too, so the second area's whole object must be gone, not
  // just switched off.
  EXPECT_EQ(world().FindIncludingInactive("Other"), nullptr);
  Tap(kCentre);
  EXPECT_EQ(Events(), (Strings{"miss NONE TAP"})) << "judged once, by the first";
}

}  // namespace
