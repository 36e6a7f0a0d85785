#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ObstacleFixture.h"
#include "game/obstacles/OutOfBounds.h"
#include "game/obstacles/ScrollBackground.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Scenes.h"

namespace {

namespace layout = game_layout;

// The obstacle part of "SampleScene", with a cleaning area where the judging part puts it.
class GameSceneObstaclesTest : public ObstacleFixture {
 protected:
  ObstacleManager* spawner = nullptr;
  ScrollBackground* ground = nullptr;

  void SetUp() override {
    ObstacleFixture::SetUp();
    scenes::GameSceneRoots roots;
    world().BeginBuild();
    scenes::BuildObstacles(world(), roots);
    engine::SceneObject* zone = Make("CleaningArea");
    zone->SetPosition({0.0f, layout::kCleaningAreaY});
    zone->AddComponent<engine::BoxTrigger>(
        engine::Vec2{layout::kCleaningAreaWidth, layout::kCleaningAreaHeight});
    zone->AddComponent<CleaningArea>();
    Make("TutorialIndicator")->AddComponent<engine::Animator>();
    world().EndBuild();
    Step(1);
    spawner = ObstacleManager::obstacleManager.get();
    ground = ScrollBackground::current.get();
  }

  std::vector<engine::SceneObject*> Tiles() {
    std::vector<engine::SceneObject*> out;
    for (engine::SceneObject* c : ground->object().children())
      if (c->CompareTag(tags::kBackground)) out.push_back(c);
    return out;
  }
};

TEST_F(GameSceneObstaclesTest, ThreeLanesLeftToRightAboveTheCleaningAreaAndAnEndBeyondIt) {
  ASSERT_NE(spawner, nullptr);
  ASSERT_EQ(spawner->laneList.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    engine::SceneObject* lane = spawner->laneList[i].get();
    EXPECT_NE(lane->GetComponent<Lane>(), nullptr);
    EXPECT_EQ(lane->position(), (engine::Vec2{layout::kLaneX[i], layout::kLaneTopY}));
  }
  EXPECT_LT(spawner->laneList[0]->position().x, spawner->laneList[2]->position().x)
      << "lane 0 on the left: its drunk guy wants a swipe to the left";
  EXPECT_FLOAT_EQ(spawner->GetLaneLength(), layout::kLaneLength);

  // An obstacle in one lane never touches the next lane's volume.
  auto* lane1 = spawner->laneList[1]->GetComponent<engine::BoxTrigger>();
  EXPECT_LT(layout::kLaneX[0] + layout::kObstacleVolumeWidth * 0.5f, lane1->Min().x);
  EXPECT_GT(layout::kLaneX[2] - layout::kObstacleVolumeWidth * 0.5f, lane1->Max().x);

  engine::SceneObject* out = world().Find("OutOfBounds");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->GetComponent<OutOfBounds>(), nullptr);
  const float zoneBottom = layout::kCleaningAreaY - layout::kCleaningAreaHeight * 0.5f;
  EXPECT_LT(out->GetComponent<engine::BoxTrigger>()->Max().y, zoneBottom);
  EXPECT_LT(out->GetComponent<engine::BoxTrigger>()->Max().y + layout::kObstacleVolumeHeight,
            layout::kScreenBottomY)
      << "an obstacle is wholly off screen when it is retired";
}

TEST_F(GameSceneObstaclesTest, TemplatesCarryTagVolumeBodySpriteKindAndTheirAnimations) {
  struct Case {
    const engine::Template* pattern;
    ObjectType type;
    const char* trigger;  // nullptr: no animator needed
  };
  const Case cases[] = {
      {&spawner->cupTemplate, ObjectType::TRASH, "Tapped"},
      {&spawner->drunkTemplate, ObjectType::DRUNK, "Swiped"},
      {&spawner->liquidTemplate, ObjectType::LIQUID, nullptr},
      {&spawner->sofaTemplate, ObjectType::SOFA, nullptr},
      {&spawner->tableTemplate, ObjectType::TABLE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern->name);
    engine::SceneObject* o = world().Spawn(*c.pattern);
    Step(1);
    EXPECT_TRUE(o->CompareTag(tags::kObject));
    EXPECT_NE(o->GetComponent<engine::BoxTrigger>(), nullptr);
    EXPECT_NE(o->GetComponent<engine::Body>(), nullptr);
    EXPECT_FALSE(o->GetComponent<engine::SpriteRenderer>()->sprite.empty());
    auto* kind = o->GetComponent<ObjectSuperClass>();
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->objectType, c.type);
    if (!c.trigger) continue;
    auto* anim = o->GetComponent<engine::Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->controller(), nullptr);
    const std::string before = anim->currentStateName();
    kind->Interact();
    Step(1);
    EXPECT_NE(anim->currentStateName(), before) << c.trigger << " starts the clean animation";
  }
}

TEST_F(GameSceneObstaclesTest, EveryShopSkinHasObstacleSpritesAndAGround) {
  ASSERT_GE(spawner->_objectSkins.size(), 2u);
  EXPECT_EQ(ground->_groundSkins.size(), spawner->_objectSkins.size());
  std::set<std::string> seen;
  for (const auto& h : spawner->_objectSkins) {
    ObjectsSkin* skin = h.get();
    ASSERT_NE(skin, nullptr);
    for (const auto* sprites :
         {&skin->trashSprites, &skin->drunkSprites, &skin->tableSprites, &skin->sofaSprites}) {
      EXPECT_GE(sprites->size(), 2u);
      for (const std::string& id : *sprites) EXPECT_TRUE(seen.insert(id).second) << id;
    }
  }
}

// The boards cover the whole screen at every frame while they scroll and wrap, also at the
// fastest lane speed.
TEST_F(GameSceneObstaclesTest, TheGroundCoversTheScreenWhileItScrollsAndWraps) {
  std::vector<engine::SceneObject*> tiles = Tiles();
  ASSERT_EQ(tiles.size(), static_cast<size_t>(layout::kGroundTileCount));
  EXPECT_NEAR(layout::kGroundTileHeight * static_cast<float>(tiles.size()),
              ScrollBackground::kWrapDistance, 1e-4f);
  for (engine::SceneObject* t : tiles) {
    EXPECT_NE(t->GetComponent<engine::Body>(), nullptr);
    EXPECT_EQ(t->GetComponent<engine::SpriteRenderer>()->sprite, ground->_groundSkins[0]);
  }
  ground->speed = spawner->SetLaneSpeed(0.5f, 1);  // 20.2 units per second
  const float half = layout::kGroundTileHeight * 0.5f;
  int wrapsSeen = 0;
  float lastLowest = 0.0f;
  for (int frame = 0; frame < 60 * 12; ++frame) {
    Step(1);
    std::vector<float> ys;
    for (engine::SceneObject* t : tiles) ys.push_back(t->position().y);
    std::sort(ys.begin(), ys.end());
    ASSERT_LE(ys.front() - half, layout::kScreenBottomY + 1e-3f) << "frame " << frame;
    ASSERT_GE(ys.back() + half, layout::kScreenTopY - 1e-3f) << "frame " << frame;
    for (size_t i = 1; i < ys.size(); ++i)
      ASSERT_NEAR(ys[i] - ys[i - 1], layout::kGroundTileHeight, 1e-3f) << "a gap at " << frame;
    if (ys.front() > lastLowest) ++wrapsSeen;
    lastLowest = ys.front();
  }
  EXPECT_GT(wrapsSeen, 100);
}

// A spawned obstacle slides down its lane, passes the cleaning area in laneLength / speed
// seconds, is retired beyond it and is the one handed out again.
TEST_F(GameSceneObstaclesTest, AnObstacleTravelsTheLaneAndReturnsToItsPool) {
  const float speed = spawner->SetLaneSpeed(0.5f, 8);
  CleaningArea* area = CleaningArea::current.get();
  FeedRandom({0.0f, 0.0f, 0.0f});  // lane 0, TRASH, its first sprite
  spawner->SpawnObstacle();
  ObjectPooler& cups = *spawner->objectPools[ObstacleManager::kCup].get();
  engine::SceneObject* cup = cups.pooledObjects[0].get();
  ASSERT_TRUE(cup->activeSelf());

  // Listed from the moment its volume touches the zone: its bottom edge reaches the zone's top.
  const float zoneTop = layout::kCleaningAreaY + layout::kCleaningAreaHeight * 0.5f;
  const double touch =
      (layout::kLaneTopY - (zoneTop + layout::kObstacleVolumeHeight * 0.5f)) / speed;  // 3.11 s
  StepSeconds(touch - 0.1);
  EXPECT_TRUE(area->objects.empty());
  StepSeconds(0.2);
  EXPECT_EQ(area->objects.size(), 1u);
  // At the zone's centre laneLength / speed after the spawn (one physics step late: the lane
  // sets it moving at the first step after it was shown).
  StepSeconds(layout::kLaneLength / speed - touch - 0.1);
  EXPECT_NEAR(cup->position().y, layout::kCleaningAreaY, 0.1f);
  StepSeconds(3.0);
  EXPECT_FALSE(cup->activeSelf()) << "retired by the out-of-bounds volume";
  EXPECT_TRUE(area->objects.empty());

  FeedRandom({0.9f, 0.1f, 0.0f});  // lane 2, TRASH
  spawner->SpawnObstacle();
  EXPECT_TRUE(cup->activeSelf());
  EXPECT_EQ(cup->position(), (engine::Vec2{layout::kLaneX[2], layout::kLaneTopY}));
  EXPECT_EQ(cups.pooledObjects.size(), 4u);
}

}  // namespace

namespace {

// The whole game scene: the obstacle part finds what the other parts made (the cleaning area at
// the bottom of the lanes, an active "TutorialIndicator" when the spawner starts).
using WholeGameSceneTest = ObstacleFixture;

TEST_F(WholeGameSceneTest, TheSpawnerFindsItsNeighboursInSampleScene) {
  scenes::RegisterAll(world());
  world().LoadSceneNow(scenes::kGameScene);
  Step(2);
  ObstacleManager* spawner = ObstacleManager::obstacleManager.get();
  ASSERT_NE(spawner, nullptr);
  EXPECT_EQ(spawner->laneList.size(), 3u);
  EXPECT_FLOAT_EQ(spawner->GetLaneLength(), game_layout::kLaneLength);
  EXPECT_TRUE(spawner->tutorial);
  EXPECT_TRUE(spawner->tutorialAnim);
  for (const auto& line : engine::Log::Captured())
    EXPECT_EQ(line.text.find("ObstacleManager"), std::string::npos) << line.text;
}

}  // namespace
