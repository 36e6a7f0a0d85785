/*
 * Steps small tagged and untagged bodies through a lane volume and an out-of-bounds volume, then
 * reads their velocity and active flag. The lane gives its current speed, downwards, to a tagged
 * object on entry, and the lower volume deactivates tagged objects that touch it. Contacts are
 * found during Step, so each check follows at least one.
 */
#include "ObstacleFixture.h"
#include "game/obstacles/OutOfBounds.h"

namespace {

// A lane volume from y = 10 down to 0, and an out-of-bounds volume below it.
class LaneTest : public ObstacleFixture {
 protected:
  Lane* lane = nullptr;
  engine::SceneObject* outOfBounds = nullptr;

  void SetUp() override {
    ObstacleFixture::SetUp();
    engine::SceneObject* l = Make("Lane");
    l->SetPosition({0, 5});
    l->AddComponent<engine::BoxTrigger>(engine::Vec2{1, 10});
    lane = l->AddComponent<Lane>();
    outOfBounds = Make("OutOfBounds");
    outOfBounds->SetPosition({0, -3});
    outOfBounds->AddComponent<engine::BoxTrigger>(engine::Vec2{9, 2});
    outOfBounds->AddComponent<OutOfBounds>();
  }
  // Only the tag tells an obstacle from a stranger; volume and body are alike, so a different
  // outcome can come only from the tag.
  engine::SceneObject* Mover(float x, float y, bool tagged) {
    engine::SceneObject* o = Make(tagged ? "Obstacle" : "Stranger");
    if (tagged) o->SetTag(std::string(tags::kObject));
    o->SetPosition({x, y});
    o->AddComponent<engine::BoxTrigger>(engine::Vec2{1, 1});
    o->AddComponent<engine::Body>();
    return o;
  }
  static engine::Vec2 Velocity(engine::SceneObject* o) {
    return o->GetComponent<engine::Body>()->velocity();
  }
};

TEST_F(LaneTest, AnObstacleKeepsTheSpeedItEnteredWith) {
  EXPECT_EQ(lane->Speed(), 3.0f) << "until the first beat";
  lane->SetSpeed(2.5f);
  engine::SceneObject* first = Mover(0, 9, true);
  Step(1, 0.02);
  EXPECT_EQ(Velocity(first), (engine::Vec2{0.0f, -2.5f}));
  lane->SetSpeed(5.0f);
  // Ten steps of 0.02 s at 2.5 move it about 0.5 down from 9, so it is still inside the lane when
  // the new speed must leave it alone.
  Step(10, 0.02);
  EXPECT_EQ(Velocity(first), (engine::Vec2{0.0f, -2.5f}));
  engine::SceneObject* second = Mover(0, 9, true);
  Step(1, 0.02);
  EXPECT_EQ(Velocity(second), (engine::Vec2{0.0f, -5.0f}));
}

TEST_F(LaneTest, OutOfBoundsRetiresObstaclesOnlyAndTheLaneIgnoresOthers) {
  engine::SceneObject* obstacle = Mover(0, -1.2f, true);  // 0.3 above the volume
  engine::SceneObject* stranger = Mover(0, -1.2f, false);
  engine::SceneObject* walker = Mover(0, 5.0f, false);  // inside the lane
  for (engine::SceneObject* o : {obstacle, stranger, walker})
    o->GetComponent<engine::Body>()->SetVelocity({0, -1});
  // 0.4 s at speed 1 closes the gap of 0.3, so both lower bodies reach the volume. The walker
  // sinks only from 5 to about 4.6 and stays inside the lane.
  Step(20, 0.02);
  EXPECT_FALSE(obstacle->activeSelf());
  EXPECT_TRUE(stranger->activeSelf());
  EXPECT_EQ(Velocity(walker), (engine::Vec2{0.0f, -1.0f})) << "the lane set nothing";
}

}  // namespace
