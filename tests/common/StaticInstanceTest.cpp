/*
 * Checks static_instance::Claim and Get: a live holder keeps the static handle while a newcomer
 * loses its whole object, and a destroyed holder frees the place.
 */
#include "common/StaticInstance.h"
#include "support/EngineFixture.h"

namespace {

class Manager : public engine::Component {
 public:
  static engine::Handle<Manager> instance;
  void Created() override { static_instance::Claim(instance, this); }
};
engine::Handle<Manager> Manager::instance;
// The static handle outlives a single test's world, so its reset is registered with ProcessState
// during static initialisation.
[[maybe_unused]] const int kReset = ProcessState::Register([] { Manager::instance.reset(); });

using StaticInstanceTest = EngineFixture;

TEST_F(StaticInstanceTest, TheSecondLiveInstanceRemovesItsObject) {
  auto* first = Make("first")->AddComponent<Manager>();
  auto* secondObj = Make("second");
  secondObj->AddComponent<Manager>();
  // Taken before Step() because the raw secondObj would dangle once the object is destroyed.
  engine::ObjectHandle second = secondObj;
  EXPECT_EQ(static_instance::Get(Manager::instance), first);
  Step();
  EXPECT_FALSE(second) << "the newcomer's object is destroyed";
}

TEST_F(StaticInstanceTest, ANewInstanceTakesOverOnceTheOldOneIsGone) {
  auto* first = Make("first")->AddComponent<Manager>();
  world().Destroy(&first->object());
  EXPECT_EQ(static_instance::Get(Manager::instance), nullptr);
  auto* second = Make("second")->AddComponent<Manager>();
  EXPECT_EQ(static_instance::Get(Manager::instance), second);
}

}  // namespace
