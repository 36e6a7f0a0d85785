/*
 * Drives a complete spawner through its lane and kind draws, beat skipping, timers, tutorial order
 * and skin choice. Tests feed exact random values where one outcome matters and seed the generator
 * where shares over many draws matter. A regular spawn draws a lane, then a kind for that lane,
 * then takes an object from that kind's pool. lastLaneIndex, skipMiddleLane and spawnedLastBeat
 * carry over from one spawn to the next, so tests reset them whenever an earlier draw would tilt
 * the result.
 */
#include <cmath>
#include <string>
#include <vector>

#include "ObstacleFixture.h"
#include "game/obstacles/ScrollBackground.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"

namespace {

using M = ObstacleManager;

// Gives the next float above v, for v below 2. A boundary and its Up() value are one float step
// apart, which shows that a draw equal to the running sum still belongs to the lower choice.
float Up(float v) {
  return std::nextafter(v, 2.0f);
}

class ObstacleManagerTest : public SpawnerFixture {
 protected:
  void SetUp() override {
    SpawnerFixture::SetUp();
    // The spawner starts here, under the selection in force at this moment. A test that needs
    // another skin in the pools has to select it before Build(), as SkinChoiceTest does.
    Build();
  }
  // One regular spawn with the lane, kind and sprite draws given.
  void SpawnWith(float laneDraw, float kindDraw) {
    FeedRandom({laneDraw, kindDraw, 0.0f, 0.0f});  // the sprite's draw, a table's facing
    spawner->SpawnObstacle();
    // A kind that draws no facing leaves a fed value behind, and the next draw would take it as
    // its own.
    world().random().ClearFed();
  }
};

TEST_F(ObstacleManagerTest, StartsWithTheLanesInChildOrderTheirLengthAndFivePools) {
  ASSERT_EQ(spawner->laneList.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(spawner->laneList[i].get(), lanes[i]);
  EXPECT_FLOAT_EQ(spawner->GetLaneLength(), 10.0f);
  EXPECT_EQ(M::obstacleManager.get(), spawner);
  EXPECT_EQ(spawner->tutorial.get(), indicator);
  for (int i = 0; i < M::kPoolCount; ++i) {
    ASSERT_TRUE(spawner->objectPools[static_cast<size_t>(i)]);
    EXPECT_EQ(PoolOf(i).pooledObjects.size(), 4u);
    EXPECT_EQ(&PoolOf(i).object(), &spawner->object()) << "the pools hang on the spawner";
    EXPECT_EQ(PoolOf(i).objectSkin.get(), skins[0]) << "Item1 selects the first skin";
  }
  EXPECT_TRUE(Active().empty());
}

TEST_F(ObstacleManagerTest, LaneSpeedCoversTheLaneInJustUnderSpeedReducerBeats) {
  auto* ground = Make("Ground")->AddComponent<ScrollBackground>();
  const float speed = spawner->SetLaneSpeed(0.5f, 8);
  // The second term is the lane length over eight beats of 0.5 s, 10 / 4 = 2.5. The extra 1/6
  // shortens the trip from 4 s to 10 / 2.6667 = 3.75 s, so an obstacle is through before the
  // eighth beat ends.
  EXPECT_NEAR(speed, 1.0f / 6.0f + 10.0f / 4.0f, 1e-5f);  // 2.6667
  for (engine::SceneObject* l : lanes) EXPECT_EQ(l->GetComponent<Lane>()->Speed(), speed);
  EXPECT_EQ(ground->speed, speed);
  EXPECT_LT(spawner->GetLaneLength() / speed, 8 * 0.5f);

  // A refused call returns the speed already in force, so the caller can go on using the result.
  EXPECT_EQ(spawner->SetLaneSpeed(0.0f, 8), speed) << "refused; the lanes keep their speed";
  EXPECT_EQ(spawner->SetLaneSpeed(0.5f, 0), speed);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "must both be positive"));
}

// The weights with r = 0.2: the last lane 0.333 - 0.2, every other 0.333 + 0.1; a blanked
// middle lane 0. v <= running sum chooses; above the total falls to lane 0.
TEST_F(ObstacleManagerTest, LaneDrawBoundaries) {
  // These repeat the spawner's float arithmetic instead of using decimal literals, because the
  // cases compare at the exact boundary and a different rounding would shift it.
  const float low = 0.333f - 0.2f, high = 0.333f + 0.2f * 0.5f;
  const float afterLane0[] = {low, low + high, low + high + high};  // 0.133, 0.566, 0.999
  const float blanked[] = {high, high + 0.0f, high + 0.0f + high};  // 0.433, 0.433, 0.866
  struct Case {
    int last;
    bool skipMiddle;
    float v;
    int lane;
  };
  // In the final case lane 1 was last but is not blanked: lane 0 takes 0.433, and lane 1 still
  // owns the stretch from there to 0.566, so a draw just above 0.433 lands on it.
  const Case cases[] = {
      {0, false, 0.0f, 0},
      {0, false, afterLane0[0], 0},
      {0, false, Up(afterLane0[0]), 1},
      {0, false, afterLane0[1], 1},
      {0, false, Up(afterLane0[1]), 2},
      {0, false, afterLane0[2], 2},
      {0, false, Up(afterLane0[2]), 0},  // above the total 0.999
      {0, false, 1.0f, 0},
      {1, true, blanked[0], 0},
      {1, true, Up(blanked[0]), 2},  // the middle lane has no room at all
      {1, true, blanked[2], 2},
      {1, true, Up(blanked[2]), 0},
      {1, false, Up(high), 1},  // a middle lane that is only the last lane keeps 0.133
  };
  for (const Case& c : cases) {
    // Both fields are set for each case because selectLaneIndex() overwrites the last lane and
    // clears the blank.
    spawner->lastLaneIndex = c.last;
    spawner->skipMiddleLane = c.skipMiddle;
    FeedRandom({c.v});
    EXPECT_EQ(spawner->selectLaneIndex(), c.lane) << "last " << c.last << " v " << c.v;
    EXPECT_EQ(spawner->lastLaneIndex, c.lane);
    EXPECT_FALSE(spawner->skipMiddleLane) << "the blank is used up by one draw";
  }
  spawner->lastLaneIndex = 0;
  FeedRandom({0.5f});
  spawner->selectLaneIndex();
  // The weights of the latest draw stay readable in lanePercent: lane 0 was last and gives up 0.2,
  // which the other two share equally.
  EXPECT_FLOAT_EQ(spawner->lanePercent[0], 0.133f);
  EXPECT_FLOAT_EQ(spawner->lanePercent[1], 0.433f);
  EXPECT_FLOAT_EQ(spawner->lanePercent[2], 0.433f);
}

TEST_F(ObstacleManagerTest, KindDrawBoundaries) {
  // Middle lane: s = (0.3 + 0.25 + 0) / 3 for TRASH, s + 0.2 SOFA, s + 0.25 TABLE.
  const float n = 3.0f;
  // The shares of TRASH, DRUNK and LIQUID are pooled and split three ways, 0.55 / 3 = 0.1833.
  // Dividing term by term keeps the rounding that the boundary cases depend on.
  const float sm = 0.3f / n + 0.25f / n + 0.0f / n;
  // The running sums are about 0.1833, 0.5667 and 1.0. TRASH gets just the split part in this
  // lane, since its own 0.3 has already gone into the split.
  const float mid[] = {sm, sm + (sm + 0.2f), sm + (sm + 0.2f) + (sm + 0.25f)};
  // Side lanes: s = (0 + 0.2 + 0.25) / 3; TRASH s + 0.3, DRUNK s + 0.25; the rest TRASH.
  const float ss = 0.0f / n + 0.2f / n + 0.25f / n;
  // The split part is 0.45 / 3 = 0.15. The bounds leave 0.15 at the top of the range, which falls
  // to TRASH and brings it to 0.60 in all.
  const float side[] = {ss + 0.3f, (ss + 0.3f) + (ss + 0.25f)};  // 0.45, 0.85
  struct Case {
    int lane;
    float v;
    int pool;
  };
  // For a draw of 1.0 in the middle lane the expected kind depends on rounding: if the float total
  // ends just below 1, the draw passes the last bound and falls back to TRASH.
  const Case cases[] = {
      {1, mid[0], M::kCup},
      {1, Up(mid[0]), M::kSofa},
      {1, mid[1], M::kSofa},
      {1, Up(mid[1]), M::kTable},
      {1, mid[2], M::kTable},
      {1, 0.0f, M::kCup},
      {1, 1.0f, mid[2] >= 1.0f ? M::kTable : M::kCup},
      {0, side[0], M::kCup},
      {0, Up(side[0]), M::kDrunk},
      {2, side[1], M::kDrunk},
      {2, Up(side[1]), M::kCup},
      {0, 0.9f, M::kCup},
      {2, 1.0f, M::kCup},
  };
  for (const Case& c : cases) {
    // Lowered before each draw so that the check below sees what this draw did, not what an
    // earlier SOFA or TABLE left behind.
    spawner->skipMiddleLane = false;
    FeedRandom({c.v});
    EXPECT_EQ(spawner->selectPoolIndex(c.lane), c.pool) << "lane " << c.lane << " v " << c.v;
    EXPECT_EQ(spawner->skipMiddleLane, c.lane == 1 && (c.pool == M::kSofa || c.pool == M::kTable));
  }
  EXPECT_NEAR(mid[2], 1.0f, 1e-6f);
}

TEST_F(ObstacleManagerTest, LiquidIsNeverDrawnWhateverItsShare) {
  // LIQUID holds 0.6 here. In a side lane the split part is (0.6 + 0.1 + 0.1) / 3 = 0.2667, so a
  // large share for LIQUID feeds the other kinds instead of producing it.
  spawner->obstaclePercentage = {0.1f, 0.1f, 0.6f, 0.1f, 0.1f};
  int counts[2][M::kPoolCount] = {};
  world().random().Seed(7);
  for (int i = 0; i < 20000; ++i) {
    counts[0][spawner->selectPoolIndex(i % 2 == 0 ? 0 : 2)]++;
    counts[1][spawner->selectPoolIndex(1)]++;
  }
  EXPECT_EQ(counts[0][M::kLiquid] + counts[1][M::kLiquid], 0);
  // Its share raised the others: side TRASH (0.2667 + 0.1) + the rest 0.2667 = 0.6333.
  EXPECT_NEAR(counts[0][M::kCup] / 20000.0, 0.6333, 0.012);
  // In the middle lane TRASH gets the split part alone: (0.1 + 0.1 + 0.6) / 3 = 0.2667.
  EXPECT_NEAR(counts[1][M::kCup] / 20000.0, 0.2667, 0.012);
}

// Over many seeded draws the kinds and lanes come up with the tuned shares.
TEST_F(ObstacleManagerTest, DrawsFollowTheTunedSharesOverManyDraws) {
  constexpr int kDraws = 200000;
  constexpr double kTolerance = 0.004;  // about 4 standard errors
  // A fixed seed makes the run repeatable, so the tolerance cannot be missed by chance on one run
  // and met on another.
  world().random().Seed(2024);
  int mid[M::kPoolCount] = {}, side[M::kPoolCount] = {}, lane[3] = {}, blanked[3] = {};
  for (int i = 0; i < kDraws; ++i) {
    mid[spawner->selectPoolIndex(1)]++;
    side[spawner->selectPoolIndex(i % 2 == 0 ? 0 : 2)]++;
    // The middle-lane kind draw above raises this flag for a SOFA or TABLE. Left up, it would
    // blank lane 1 and spoil the plain lane shares.
    spawner->skipMiddleLane = false;
    spawner->lastLaneIndex = 0;
    lane[spawner->selectLaneIndex()]++;
    spawner->lastLaneIndex = 1;
    spawner->skipMiddleLane = true;
    blanked[spawner->selectLaneIndex()]++;
  }
  auto share = [](int count) { return count / static_cast<double>(kDraws); };
  EXPECT_NEAR(share(mid[M::kCup]), 0.1833, kTolerance);
  EXPECT_NEAR(share(mid[M::kSofa]), 0.3833, kTolerance);
  EXPECT_NEAR(share(mid[M::kTable]), 0.4333, kTolerance);
  EXPECT_EQ(mid[M::kDrunk] + mid[M::kLiquid], 0);
  EXPECT_NEAR(share(side[M::kCup]), 0.60, kTolerance);
  EXPECT_NEAR(share(side[M::kDrunk]), 0.40, kTolerance);
  EXPECT_EQ(side[M::kSofa] + side[M::kTable] + side[M::kLiquid], 0);
  EXPECT_NEAR(share(lane[0]), 0.134, kTolerance);  // 0.133 and the 0.001 above the total
  EXPECT_NEAR(share(lane[1]), 0.433, kTolerance);
  EXPECT_NEAR(share(lane[2]), 0.433, kTolerance);
  // Lane 0 has its own 0.433 plus the 0.134 of draws above the blanked total of 0.866.
  EXPECT_NEAR(share(blanked[0]), 0.567, kTolerance);
  EXPECT_EQ(blanked[1], 0);
  EXPECT_NEAR(share(blanked[2]), 0.433, kTolerance);
}

TEST_F(ObstacleManagerTest, ASpawnPlacesDressesAndShowsAnObstacleAtTheTopOfItsLane) {
  SpawnWith(0.9f, 0.7f);  // lane 2 (above 0.566), then DRUNK (above 0.45)
  auto active = Active();
  ASSERT_EQ(active.size(), 1u);
  engine::SceneObject* o = active[0];
  EXPECT_EQ(PoolIndexOf(o), M::kDrunk);
  EXPECT_EQ(o->position(), (engine::Vec2{2.5f, kLaneTop}));
  auto* drunk = o->GetComponent<Object_DrunkGuy>();
  EXPECT_TRUE(drunk->isRight);
  EXPECT_EQ(drunk->GetInputType(), InputType::SWIPE_RIGHT);
  // The mirroring sits in the scale, so the sprite id below is still the one that was drawn.
  EXPECT_LT(o->localScale().x, 0.0f);
  EXPECT_EQ(o->GetComponent<engine::SpriteRenderer>()->sprite, "first_drunk_0");
  EXPECT_TRUE(spawner->spawnedLastBeat);
  EXPECT_EQ(spawner->lastLaneIndex, 2);
}

// After a SOFA or TABLE in the middle lane the next lane draw has no middle lane; after a TRASH
// it does. The same second draw, 0.5, tells them apart.
TEST_F(ObstacleManagerTest, TheMiddleLaneIsSkippedAfterASofaOrTableThereOnly) {
  struct Case {
    float kindDraw;
    int pool;
    int nextLane;
  };
  // The kind draws fall in the middle lane's three ranges: 0.1 is within 0.1833, 0.3 is within
  // 0.5667, and 0.9 lies above both.
  for (const Case c : {Case{0.3f, M::kSofa, 2}, Case{0.9f, M::kTable, 2}, Case{0.1f, M::kCup, 1}}) {
    spawner->CleanLanes();
    spawner->lastLaneIndex = 0;
    spawner->skipMiddleLane = false;
    SpawnWith(0.3f, c.kindDraw);  // lane 1 (0.133 < 0.3 <= 0.566)
    ASSERT_EQ(Active().size(), 1u);
    EXPECT_EQ(PoolIndexOf(Active()[0]), c.pool);
    EXPECT_EQ(LaneOf(Active()[0]), 1);
    // With lane 1 blanked the sums are 0.433, 0.433, 0.866, so 0.5 gives lane 2. With lane 1
    // merely last they are 0.433, 0.566, 0.999, so the same 0.5 gives lane 1.
    FeedRandom({0.5f});
    EXPECT_EQ(spawner->selectLaneIndex(), c.nextLane) << "after pool " << c.pool;
  }
}

TEST_F(ObstacleManagerTest, WithBeatSkippingEveryOtherTimerCallSpawns) {
  spawner->BeatSkip(true);
  std::vector<size_t> counts;
  for (int call = 0; call < 5; ++call) {
    spawner->SpawnObstacle();
    counts.push_back(Active().size());
  }
  // The first call spawns because no beat has been used yet. A spawn makes the following call a
  // pause, and that pause frees the call after it.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2, 2, 3}));
  EXPECT_TRUE(spawner->spawnedLastBeat);
  spawner->BeatSkip(false);
  // spawnedLastBeat is still true here, but with skipping off it no longer holds a spawn back:
  // both calls add one, 3 + 2 = 5.
  spawner->SpawnObstacle();
  spawner->SpawnObstacle();
  EXPECT_EQ(Active().size(), 5u);
}

TEST_F(ObstacleManagerTest, NothingSpawnsWhileTheGameIsFrozenAndATutorialSpawnStaysPending) {
  SetTimeScale(0.0f);
  // Had the frozen spawner drawn a lane, 0.5 would have moved lastLaneIndex from 0 to 1. The
  // unchanged 0 below shows that it stops before drawing.
  FeedRandom({0.5f, 0.5f});
  spawner->SpawnObstacle();
  spawner->SpawnTutorialObstacle();
  EXPECT_TRUE(Active().empty());
  EXPECT_TRUE(spawner->GetNextTutorialSpawn());
  EXPECT_EQ(spawner->tutorialIteration, 0);
  EXPECT_EQ(spawner->lastLaneIndex, 0);
  EXPECT_FALSE(spawner->spawnedLastBeat);
  world().random().ClearFed();

  SetTimeScale(1.0f);
  spawner->SpawnTutorialObstacle();
  EXPECT_EQ(Active().size(), 1u);
  EXPECT_FALSE(spawner->GetNextTutorialSpawn());
}

TEST_F(ObstacleManagerTest, TimersDoubleWithTwoInvokesAndOneCancelStopsBoth) {
  spawner->InvokeSpawning(0.5f);
  StepSeconds(0.45);
  EXPECT_TRUE(Active().empty()) << "the first spawn comes one beat after the call";
  StepSeconds(0.1);
  EXPECT_EQ(Active().size(), 1u);
  spawner->InvokeSpawning(0.5f);
  // A second invoke adds a timer beside the first instead of replacing it. The first fires at
  // about 1.0 and 1.5 s, the second at about 1.05 and 1.55 s, which brings the count from 1 to 5.
  StepSeconds(1.0);  // two more calls of the first timer, two of the second
  EXPECT_EQ(Active().size(), 5u);
  spawner->CancelSpawning();
  StepSeconds(2.0);
  EXPECT_EQ(Active().size(), 5u);

  SetTimeScale(0.0f);
  spawner->InvokeSpawning(0.5f);
  StepSeconds(3.0);
  EXPECT_EQ(Active().size(), 5u) << "scaled time: no calls while frozen";
  spawner->CancelSpawning();
}

TEST_F(ObstacleManagerTest, AnObstacleKeepsTheVelocityItEnteredItsLaneWith) {
  const float first = spawner->SetLaneSpeed(0.5f, 8);
  SpawnWith(0.0f, 0.0f);  // lane 0, TRASH
  engine::SceneObject* a = Active()[0];
  // The lane needs physics steps to notice the obstacle inside its trigger volume and give it the
  // speed.
  Step(2);
  EXPECT_EQ(a->GetComponent<engine::Body>()->velocity(), (engine::Vec2{0.0f, -first}));
  const float second = spawner->SetLaneSpeed(0.25f, 8);
  SpawnWith(0.0f, 0.0f);
  Step(2);
  // Active() goes in pool order, and both obstacles come from the TRASH pool, so the newer one is
  // in the later slot.
  engine::SceneObject* b = Active()[1];
  EXPECT_EQ(a->GetComponent<engine::Body>()->velocity(), (engine::Vec2{0.0f, -first}));
  EXPECT_EQ(b->GetComponent<engine::Body>()->velocity(), (engine::Vec2{0.0f, -second}));
}

TEST_F(ObstacleManagerTest, AReusedObstacleStartsFromRestAtTheTopOfItsLane) {
  spawner->SetLaneSpeed(0.5f, 8);
  // Four spawns now use up every slot, which forces the spawn after CleanLanes() to reuse an
  // object that has already travelled.
  PoolOf(M::kCup).willGrow = false;
  for (int i = 0; i < 4; ++i) SpawnWith(0.0f, 0.0f);
  StepSeconds(1.0);
  spawner->CleanLanes();
  EXPECT_TRUE(Active().empty());
  SpawnWith(0.0f, 0.0f);
  engine::SceneObject* again = Active()[0];
  EXPECT_EQ(again->position(), (engine::Vec2{-2.5f, kLaneTop}));
  EXPECT_EQ(again->GetComponent<engine::Body>()->velocity(), (engine::Vec2{0.0f, 0.0f}))
      << "its last trip's velocity would carry it one step before the lane speaks";
  SpawnWith(0.0f, 0.0f);
  SpawnWith(0.0f, 0.0f);
  SpawnWith(0.0f, 0.0f);
  EXPECT_TRUE(spawner->spawnedLastBeat);
  // Lowered by hand because the fourth spawn left it true. If it stays false, an empty-handed
  // spawn does not count as a used beat.
  spawner->spawnedLastBeat = false;
  SpawnWith(0.0f, 0.0f);  // a fifth TRASH: the pool may not grow, so the beat is skipped
  EXPECT_EQ(Active().size(), 4u);
  EXPECT_FALSE(spawner->spawnedLastBeat);
}

// The teaching order TRASH, SOFA, DRUNK, TABLE, over and over, one at a time; each hint shows
// 4.5 s after its spawn over the obstacle's lane at the cleaning area's height.
TEST_F(ObstacleManagerTest, TutorialTeachesInOrderWithItsHintOverTheLane) {
  struct Step_ {
    int sideDraw;  // -1: no draw
    int pool;
    int lane;
    const char* trigger;
    InputType input;
  };
  // A side draw of 0 means lane 0 and 1 means lane 2. SOFA and TABLE go to the middle without a
  // draw, so feeding a value for them would leave it for the next step. The fifth row starts the
  // order again, and later rows try the opposite sides.
  const Step_ steps[] = {
      {0, M::kCup, 0, "Tap", InputType::TAP},
      {-1, M::kSofa, 1, "Up", InputType::SWIPE_UP},
      {1, M::kDrunk, 2, "Right", InputType::SWIPE_RIGHT},
      {-1, M::kTable, 1, "Down", InputType::SWIPE_DOWN},
      {1, M::kCup, 2, "Tap", InputType::TAP},
      {-1, M::kSofa, 1, "Up", InputType::SWIPE_UP},
      {0, M::kDrunk, 0, "Left", InputType::SWIPE_LEFT},
  };
  auto* hint = indicator->GetComponent<engine::Animator>();
  indicator->SetActive(false);  // the game controller hides it once the run starts
  for (const Step_& s : steps) {
    SCOPED_TRACE(s.trigger);
    spawner->CleanLanes();
    if (s.sideDraw >= 0) FeedRandomInts({s.sideDraw});
    spawner->SpawnTutorialObstacle();
    spawner->SpawnTutorialObstacle();  // nothing until the tutorial flow re-arms it
    ASSERT_EQ(Active().size(), 1u);
    engine::SceneObject* o = Active()[0];
    EXPECT_EQ(PoolIndexOf(o), s.pool);
    EXPECT_EQ(LaneOf(o), s.lane);
    EXPECT_EQ(o->position().y, kLaneTop);
    EXPECT_EQ(o->GetComponent<ObjectSuperClass>()->GetInputType(), s.input);
    // The indicator is put in place at the spawn, while it is still hidden; the delay holds back
    // just its showing and its trigger.
    EXPECT_EQ(indicator->position(), (engine::Vec2{kLaneX[s.lane], 0.0f}));

    // The hint shows a second after the spawn, while the obstacle is still high up its lane.
    const int before = hint->TriggerCount(s.trigger);
    StepSeconds(ObstacleManager::kTutorialIndicatorDelay - 0.1);
    EXPECT_FALSE(indicator->activeSelf());
    EXPECT_EQ(hint->TriggerCount(s.trigger), before);
    StepSeconds(0.15);
    EXPECT_TRUE(indicator->activeSelf());
    EXPECT_EQ(hint->TriggerCount(s.trigger), before + 1);
    EXPECT_EQ(spawner->tutorialGesture(), s.trigger);
    indicator->SetActive(false);
    // Stands in for the tutorial flow: each tutorial spawn uses up the permission, and the next
    // one waits until it is given again.
    spawner->SetNextTutorialSpawn(true);
  }
  EXPECT_EQ(spawner->lastLaneIndex, 0) << "tutorial spawns leave the regular draws alone";
  EXPECT_FALSE(spawner->spawnedLastBeat);
}

TEST_F(ObstacleManagerTest, TutorialSpawnsKeepThePoolsSkinWhileRegularOnesTakeTheSelected) {
  // The pools were already dressed in the first skin by Build(), so this change reaches an
  // obstacle only if it is dressed again at its spawn.
  Shop::selectedItem = ItemFlags::Item2;
  FeedRandomInts({0});
  spawner->SpawnTutorialObstacle();
  auto* tutorialTrash = Active()[0]->GetComponent<ObjectSuperClass>();
  EXPECT_EQ(tutorialTrash->_objectSkin.get(), skins[0]);
  SpawnWith(0.9f, 0.1f);  // lane 2, TRASH
  for (engine::SceneObject* o : Active()) {
    if (o == &tutorialTrash->object()) continue;
    EXPECT_EQ(o->GetComponent<ObjectSuperClass>()->_objectSkin.get(), skins[1]);
  }
}

// The selected shop item picks the skin by its index; built after the selection is made.
class SkinChoiceTest : public SpawnerFixture {
 protected:
  // Counts instead of merely looking for the text, because the fallback must warn exactly once
  // however many spawns follow.
  int Warnings() {
    int n = 0;
    for (const auto& l : engine::Log::Captured())
      if (l.level == engine::LogLevel::Warning && l.text.find("obstacle skin") != std::string::npos)
        ++n;
    return n;
  }
  void ExpectDressedIn(ObjectsSkin* skin) {
    // Spawning several times also gives the skin choice repeated chances to warn, which the
    // warning counts after this call would reveal.
    for (int i = 0; i < 6; ++i) spawner->SpawnObstacle();
    for (int i = 0; i < M::kPoolCount; ++i) EXPECT_EQ(PoolOf(i).objectSkin.get(), skin);
    for (engine::SceneObject* o : Active())
      EXPECT_EQ(o->GetComponent<ObjectSuperClass>()->_objectSkin.get(), skin);
  }
};

TEST_F(SkinChoiceTest, TheSecondItemSelectsTheSecondSkin) {
  Shop::selectedItem = ItemFlags::Item2;
  Build();
  ExpectDressedIn(skins[1]);
  EXPECT_EQ(Warnings(), 0);
}

// A selection that no skin has would read past the array: the first skin is used instead, and
// the log says so once.
TEST_F(SkinChoiceTest, AStoredItemBeyondTheSkinsUsesTheFirstWithOneWarning) {
  Shop::selectedItem = ItemFlags::Item9;
  Build();
  ExpectDressedIn(skins[0]);
  EXPECT_EQ(Warnings(), 1);
}

TEST_F(SkinChoiceTest, ADamagedNegativeSelectionUsesTheFirstWithOneWarning) {
  // A damaged stored value can lead to an index far beyond the two skins, and it has to take the
  // same fallback as an ordinary item that is too high.
  Shop::selectedItem = ItemFlagsHelper::FromInt(-5);  // index 31
  Build();
  ExpectDressedIn(skins[0]);
  EXPECT_EQ(Warnings(), 1);
  EXPECT_TRUE(LogContains("index 31"));
}

TEST_F(ObstacleManagerTest, CleanLanesHidesEveryObstacleOfEveryPool) {
  for (int i = 0; i < 12; ++i) spawner->SpawnObstacle();
  StepSeconds(0.5);
  // Twelve spawns give twelve obstacles because the pools grow as needed. Checking this first
  // keeps the empty result below from passing on lanes that were empty anyway.
  ASSERT_EQ(Active().size(), 12u);
  spawner->CleanLanes();
  EXPECT_TRUE(Active().empty());
}

TEST_F(ObstacleManagerTest, ASecondSpawnerRemovesItselfWithoutStoppingTheFirst) {
  spawner->InvokeSpawning(0.5f);
  // Held by handle, not raw pointer, since the object is destroyed during the test and the handle
  // can then be asked whether it is still alive.
  engine::ObjectHandle dup = Make("Duplicate");
  dup->AddComponent<ObstacleManager>();
  Step(1);
  EXPECT_FALSE(dup) << "its object went at the end of the frame";
  EXPECT_EQ(M::obstacleManager.get(), spawner);
  StepSeconds(0.6);
  EXPECT_EQ(Active().size(), 1u) << "the live spawner's timer survived the duplicate";
}

}  // namespace
