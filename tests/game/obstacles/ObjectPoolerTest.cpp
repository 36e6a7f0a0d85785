/*
 * Exercises a pool that hands out trash obstacles in vector order, grows when it runs dry and can
 * be emptied at once. SetUp fills one pool from a template and a skin; Take() then plays the
 * spawner's part by fetching an object and switching it on. Active state is what marks an object
 * as in use, so the tests steer the pool by toggling it.
 */
#include <vector>

#include "ObstacleFixture.h"

namespace {

class ObjectPoolerTest : public ObstacleFixture {
 protected:
  ObjectPooler* pool = nullptr;
  ObjectsSkin* skin = nullptr;

  void SetUp() override {
    ObstacleFixture::SetUp();
    skin = MakeSkin("p");
    pool = Make("Pools")->AddComponent<ObjectPooler>();
    pool->initialize(KindTemplate<Object_Trash>("Cup"), skin);
  }
  engine::SceneObject* At(size_t i) { return pool->pooledObjects[i].get(); }
  engine::SceneObject* Take() {
    engine::SceneObject* o = pool->GetPooledObject();
    // Without this the object would still count as idle and the next call would return it again. A
    // pool that may not grow returns null, hence the check.
    if (o) o->SetActive(true);
    return o;
  }
};

TEST_F(ObjectPoolerTest, StartsWithFourIdleTopLevelObjectsDressedInThePoolsSkin) {
  ASSERT_EQ(pool->pooledObjects.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    engine::SceneObject* o = At(i);
    EXPECT_FALSE(o->activeInHierarchy());
    EXPECT_EQ(o->parent(), nullptr);
    auto* trash = o->GetComponent<Object_Trash>();
    EXPECT_EQ(trash->_objectSkin.get(), skin);
    EXPECT_EQ(trash->objectType, ObjectType::TRASH) << "created hooks ran before it was put away";
  }
}

TEST_F(ObjectPoolerTest, GrowsByOneWhenAllAreInUseAndHandsBackTheEarliestIdleFirst) {
  std::vector<engine::SceneObject*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(Take());
  EXPECT_EQ(taken, (std::vector<engine::SceneObject*>{At(0), At(1), At(2), At(3)}));
  engine::SceneObject* fifth = pool->GetPooledObject();
  ASSERT_EQ(pool->pooledObjects.size(), 5u);
  EXPECT_EQ(fifth, At(4));
  EXPECT_FALSE(fifth->activeInHierarchy()) << "handed out inactive; the caller activates it";
  EXPECT_EQ(fifth->GetComponent<Object_Trash>()->_objectSkin.get(), skin);
  fifth->SetActive(true);

  // Slot 2 is freed before slot 1, yet slot 1 comes back first: position in the vector decides,
  // not the order of release.
  At(2)->SetActive(false);  // cleaned, back in the pool
  At(1)->SetActive(false);
  EXPECT_EQ(pool->GetPooledObject(), At(1));
  EXPECT_EQ(pool->pooledObjects.size(), 5u);
}

TEST_F(ObjectPoolerTest, APoolThatMayNotGrowGivesNothingWhenAllAreInUse) {
  pool->willGrow = false;
  for (int i = 0; i < 4; ++i) Take();
  EXPECT_EQ(pool->GetPooledObject(), nullptr);
  EXPECT_EQ(pool->pooledObjects.size(), 4u);
}

TEST_F(ObjectPoolerTest, DeactivateObjectsRetiresEveryObjectIncludingMovingOnes) {
  // Six takes outrun the four starting objects, so two grown ones are covered too.
  for (int i = 0; i < 6; ++i) Take()->GetComponent<engine::Body>()->SetVelocity({0, -3});
  Step(5);
  pool->DeactivateObjects();
  for (const auto& h : pool->pooledObjects) EXPECT_FALSE(h->activeInHierarchy());
}

TEST_F(ObjectPoolerTest, PassesOverObjectsThatWereDestroyed) {
  world().DestroyImmediate(At(0));
  EXPECT_EQ(pool->GetPooledObject(), At(1));
}

}  // namespace
