#include "ObstacleFixture.h"

namespace {

using ObjectsSkinTest = ObstacleFixture;

// index = v * (count - 1) to the nearest integer, exact halves to the even neighbour.
TEST(ObjectsSkinIndex, RoundsHalfwayToEven) {
  struct Case {
    float v;
    int count;
    int index;
  };
  const Case cases[] = {
      // three sprites: [0, 0.25] -> 0, (0.25, 0.75) -> 1, [0.75, 1] -> 2
      {0.0f, 3, 0},
      {0.25f, 3, 0},
      {0.25000003f, 3, 1},
      {0.5f, 3, 1},
      {0.74999994f, 3, 1},
      {0.75f, 3, 2},
      {1.0f, 3, 2},
      // two: the halfway draw goes to 0, anything above to 1
      {0.5f, 2, 0},
      {0.50000006f, 2, 1},
      {0.49999997f, 2, 0},
      // five: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
      {0.125f, 5, 0},
      {0.375f, 5, 2},
      {0.625f, 5, 2},
      {0.875f, 5, 4},
      // one sprite, and draws outside [0, 1] kept in range
      {0.7f, 1, 0},
      {-0.5f, 3, 0},
      {1.5f, 3, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ObjectsSkin::SpriteIndex(c.v, c.count), c.index) << c.v << " of " << c.count;
}

TEST_F(ObjectsSkinTest, EachGetterDrawsFromItsOwnArray) {
  ObjectsSkin* skin = MakeSkin("k", 3);
  FeedRandom({0.75f, 0.0f, 0.5f, 0.2f});
  EXPECT_EQ(skin->getTrashSprite(), "k_trash_2");
  EXPECT_EQ(skin->getDrunkGuySprite(), "k_drunk_0");
  EXPECT_EQ(skin->getTableSprite(), "k_table_1");
  EXPECT_EQ(skin->getSofaSprite(), "k_sofa_0");
}

TEST_F(ObjectsSkinTest, AnEmptyArrayGivesNoSpriteAndNamesTheMistake) {
  auto* skin = Make("Bare")->AddComponent<ObjectsSkin>();
  EXPECT_EQ(skin->getSofaSprite(), "");
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "no sofa sprites"));
}

}  // namespace
