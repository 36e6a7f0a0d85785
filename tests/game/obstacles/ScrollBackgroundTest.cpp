/*
 * Checks a scrolling ground whose child tiles wait through an intro, then move down together and
 * wrap to the top when they leave a trigger volume. SetUp makes the ground without running a
 * frame, so a test can add tiles and pick a shop item before the component starts. That first
 * frame gathers the tiles and gives them the selected ground sprite.
 */
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "engine/SpriteRenderer.h"
#include "game/obstacles/ScrollBackground.h"
#include "game/shop/Shop.h"
#include "support/EngineFixture.h"

namespace {

// A wrap volume from y = -8.5 to 9.5, tiles of height 1 inside it.
class ScrollBackgroundTest : public EngineFixture {
 protected:
  engine::SceneObject* ground = nullptr;
  ScrollBackground* scroll = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    ground = Make("Ground");
    ground->SetPosition({0, 0.5f});
    ground->AddComponent<engine::BoxTrigger>(engine::Vec2{9, 18});
    scroll = ground->AddComponent<ScrollBackground>();
    scroll->_groundSkins = {"g0", "g1", "g2"};
  }
  engine::SceneObject* Tile(float y, bool tagged = true) {
    engine::SceneObject* t = Make("Tile", ground);
    // The tag is what makes a tile take part in wrapping; an untagged one with the same parts
    // stays where it is put.
    if (tagged) t->SetTag("Background");
    t->SetPosition({0, y});
    t->AddComponent<engine::SpriteRenderer>("none");
    t->AddComponent<engine::BoxTrigger>(engine::Vec2{8, 1});
    t->AddComponent<engine::Body>();
    return t;
  }
  static engine::Vec2 Velocity(engine::SceneObject* t) {
    return t->GetComponent<engine::Body>()->velocity();
  }
};

TEST_F(ScrollBackgroundTest, StandsStillThroughTheIntroThenScrollsAtTheLatestSpeed) {
  engine::SceneObject* a = Tile(0);
  engine::SceneObject* b = Tile(1);
  scroll->speed = 2.5f;
  StepSeconds(2.85, 0.01);
  EXPECT_EQ(Velocity(a), (engine::Vec2{0, 0}));
  EXPECT_EQ(a->position().y, 0.0f);
  // The two step runs bracket the end of the intro: still at 2.85 s, moving by 2.87 s.
  StepSeconds(0.02, 0.01);  // 2.87 s
  EXPECT_EQ(Velocity(a), (engine::Vec2{0, -2.5f}));
  EXPECT_EQ(Velocity(b), (engine::Vec2{0, -2.5f}));
  scroll->speed = 4.0f;
  Step(1, 0.01);
  EXPECT_EQ(Velocity(a), (engine::Vec2{0, -4.0f})) << "a new speed shows on the next frame";
  EXPECT_EQ(ScrollBackground::current.get(), scroll);
}

TEST_F(ScrollBackgroundTest, ATileLeavingTheVolumeJumpsUpByTheWholeSetOthersStay) {
  engine::SceneObject* tile = Tile(-8.0f);
  engine::SceneObject* stranger = Tile(-8.0f, /*tagged=*/false);
  // The tiles have to be seen inside the volume first, because leaving is reported only for
  // something that had entered.
  Step(2, 0.02);
  tile->SetPosition({0, -9.0f});  // top edge -8.5: out of the volume
  stranger->SetPosition({0, -9.0f});
  Step(1, 0.02);
  // The intro is still running, so scrolling adds nothing: the whole change is the jump, -9 +
  // 16.614 = 7.614.
  EXPECT_NEAR(tile->position().y, 7.614f, 1e-5f);
  EXPECT_EQ(tile->position().x, 0.0f);
  EXPECT_EQ(stranger->position().y, -9.0f);
}

TEST_F(ScrollBackgroundTest, EveryTileWearsTheSelectedSkinsGround) {
  Shop::selectedItem = ItemFlags::Item3;  // index 2
  // Made before the first frame, so all three are there when the component gathers its tiles.
  std::vector<engine::SceneObject*> tiles = {Tile(0), Tile(1), Tile(2)};
  Step(1);
  for (engine::SceneObject* t : tiles)
    EXPECT_EQ(t->GetComponent<engine::SpriteRenderer>()->sprite, "g2");
  EXPECT_EQ(scroll->backgrounds.size(), 3u);
}

TEST_F(ScrollBackgroundTest, ASelectionWithoutAGroundUsesTheFirstAndSaysSo) {
  // Items count from index 0, so this one asks for index 4 while there are three grounds.
  Shop::selectedItem = ItemFlags::Item5;
  engine::SceneObject* t = Tile(0);
  Step(1);
  EXPECT_EQ(t->GetComponent<engine::SpriteRenderer>()->sprite, "g0");
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "no ground sprite"));
}

}  // namespace
