/*
 * Checks when trigger volumes report contacts, by comparing an ordered log of enter and exit calls
 * with the expected one. The first fixture sets up a bodiless zone and a mover with a body, and
 * their reporters append to one shared list, so the order between the two sides is tested too.
 * Tests advance in 0.02 s frames and clear the list between phases, so a later comparison sees
 * just the new events. The last test skips the log: it changes a still volume in several ways and
 * compares the world's contact state with the volumes' own overlap after every frame.
 */
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "support/EngineFixture.h"

using engine::BoxTrigger;
using engine::Vec2;

namespace {

// Outlives a single test, so SetUp has to empty it.
std::vector<std::string> g_events;

class Reporter : public engine::Component {
 public:
  bool deactivateOtherOnEnter = false;
  // The enter is logged before the other object is switched off, because SetActive(false) reports
  // the exit from inside this call and would otherwise come first in the list.
  void TriggerEnter(BoxTrigger& other) override {
    g_events.push_back(object().name() + " enter " + other.object().name());
    if (deactivateOtherOnEnter) other.object().SetActive(false);
  }
  void TriggerExit(BoxTrigger& other) override {
    g_events.push_back(object().name() + " exit " + other.object().name());
  }
};

class PhysicsTest : public EngineFixture {
 protected:
  engine::SceneObject* zone = nullptr;
  engine::SceneObject* mover = nullptr;
  Reporter* zoneReporter = nullptr;
  engine::Body* body = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    g_events.clear();
    zone = Make("zone");
    zone->AddComponent<BoxTrigger>(Vec2{2, 2});
    zoneReporter = zone->AddComponent<Reporter>();
    mover = Make("mover");
    mover->SetPosition({0, 5});
    mover->AddComponent<BoxTrigger>(Vec2{1, 1});
    body = mover->AddComponent<engine::Body>();
    mover->AddComponent<Reporter>();
  }
  // One frame of 0.02 s per step, which is what the positions worked out in the tests rely on: 10
  // units/s gives 0.2 a step.
  void PhysicsSteps(int n) { Step(n, 0.02); }
};

// Both sides hear a contact, the volume without a body first.
TEST_F(PhysicsTest, ABodyMovesThroughAVolumeEnteringThenLeaving) {
  body->SetVelocity({0, -10});  // 0.2 per step
  PhysicsSteps(17);             // y = 1.6: edges at 1.1 and 1.0 not yet overlapping
  EXPECT_TRUE(g_events.empty());
  // The mover's lower edge is now at 0.9, below the zone's top at 1.0.
  PhysicsSteps(1);  // y = 1.4: overlaps
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone enter mover", "mover enter zone"}));
  g_events.clear();
  PhysicsSteps(13);  // y = -1.2: still overlapping (edge at -0.7 vs -1)
  EXPECT_TRUE(g_events.empty());
  // The mover's upper edge is at -1.1, just under the zone's bottom at -1.
  PhysicsSteps(2);  // y = -1.6: gone
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone exit mover", "mover exit zone"}));
}

TEST_F(PhysicsTest, ActivatingInsideAVolumeEntersAtTheNextStepAndDeactivatingLeavesAtOnce) {
  mover->SetActive(false);
  mover->SetPosition({0, 0});
  // A step with the mover inactive but already in place, so the later enter can come from the
  // activation alone.
  PhysicsSteps(1);
  mover->SetActive(true);
  EXPECT_TRUE(g_events.empty()) << "nothing until the next physics step";
  PhysicsSteps(1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone enter mover", "mover enter zone"}));
  g_events.clear();
  mover->SetActive(false);
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone exit mover"}))
      << "leaving is reported at once, to the side that is still active";
  g_events.clear();
  // The exit was already reported, so later steps must not repeat it.
  PhysicsSteps(3);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(PhysicsTest, DestroyingInsideAVolumeLeavesAtOnce) {
  mover->SetPosition({0, 0});
  PhysicsSteps(1);
  g_events.clear();
  world().Destroy(mover);
  // No step has run since Destroy, so the exit must come from within that call.
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone exit mover"}));
}

TEST_F(PhysicsTest, AHandlerThatDeactivatesTheOtherObjectStopsItsEnter) {
  zoneReporter->deactivateOtherOnEnter = true;
  mover->SetPosition({0, 0});
  // The zone has no body, so it hears the enter first and removes the mover.
  PhysicsSteps(1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone enter mover", "zone exit mover"}));
  EXPECT_FALSE(mover->activeInHierarchy());
  EXPECT_EQ(world().physics().contactCount(), 0u);
  g_events.clear();
  zoneReporter->deactivateOtherOnEnter = false;
  mover->SetActive(true);
  // The same pair must be able to enter again, this time with both sides hearing it.
  PhysicsSteps(1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"zone enter mover", "mover enter zone"}));
}

TEST_F(PhysicsTest, TwoStaticVolumesNeverReport) {
  auto* other = Make("other");
  // Reaches 2.5 from the centre, so it covers the zone yet stays clear of the mover, whose lower
  // edge is at 4.5.
  other->AddComponent<BoxTrigger>(Vec2{5, 5});
  other->AddComponent<Reporter>();
  PhysicsSteps(3);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(PhysicsTest, TwoMovingVolumesNeverReportEachOther) {
  auto* other = Make("other");
  other->SetPosition({0, 5});  // on top of the mover
  other->AddComponent<BoxTrigger>(Vec2{1, 1});
  // Without this body the pair would be one still and one moving volume, which does report.
  other->AddComponent<engine::Body>();
  other->AddComponent<Reporter>();
  PhysicsSteps(3);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(PhysicsTest, VolumesFollowParentsAndScale) {
  auto* parent = Make("parent");
  parent->SetLocalScale({2, 2});
  parent->SetPosition({10, 0});
  mover->SetParent(parent);
  mover->SetLocalPosition({-5, 0});  // world x = 10 + 2 * -5 = 0
  EXPECT_EQ(mover->position(), (Vec2{0, 0}));
  auto* t = mover->GetComponent<BoxTrigger>();
  // The parent's scale of 2 doubles the 1 x 1 box as well as the offset, so it reaches 1 from its
  // centre.
  EXPECT_EQ(t->Max(), (Vec2{1, 1}));
  PhysicsSteps(1);
  EXPECT_EQ(g_events.size(), 2u);
}

// The still volumes' bounds are kept from step to step: whatever changes what a still volume's
// bounds are made from must be seen at the next step. The mover stands still, so every change
// of contact comes from the still volume; after every step the world's contact must be exactly
// the overlap that the volumes' own bounds give.
class PhysicsStillVolumeTest : public EngineFixture {};

TEST_F(PhysicsStillVolumeTest, FollowEveryChangeToWhatTheirBoundsAreMadeFrom) {
  using engine::SceneObject;
  struct Objects {
    SceneObject *still, *parent, *grandparent, *other;
  };
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the objects, rebuilt for
    // each case, as an argument.
    void (*poke)(Objects&);
  };
  const Case cases[] = {
      {"the volume's object moved",
       [](Objects& o) {
         o.still->SetLocalPosition({0, 0.3f});
       }},
      {"its parent moved",
       [](Objects& o) {
         o.parent->SetLocalPosition({0, -4.6f});
       }},
      {"its grandparent moved",
       [](Objects& o) {
         o.grandparent->SetPosition({0, -4.6f});
       }},
      {"its parent scaled",
       [](Objects& o) {
         // Scales the child's offset too: y = 5 * 0.1 = 0.5, spanning 0.45 to 0.55, which meets
         // the mover's top edge at 0.5.
         o.parent->SetLocalScale({1, 0.1f});
       }},
      {"re-parented under an object lower down", [](Objects& o) { o.still->SetParent(o.other); }},
      {"grown",
       [](Objects& o) {
         o.still->GetComponent<BoxTrigger>()->SetSize({1, 10});
       }},
      {"offset",
       [](Objects& o) {
         o.still->GetComponent<BoxTrigger>()->SetOffset({0, -4.8f});
       }},
      {"carried by a body on its parent",
       [](Objects& o) {
         // Moves 0.4 a step, so the volume is at y = 0.6 after 11 steps and at -1.4 after 16: the
         // 40 steps see it both arrive and leave.
         o.parent->AddComponent<engine::Body>()->SetVelocity({0, -20});
       }},
  };
  for (const Case& c : cases) {
    engine::World w;
    SceneObject* mover = w.CreateObject("mover");  // y from -0.5 to 0.5, for good
    const auto* moving = mover->AddComponent<BoxTrigger>(Vec2{1, 1});
    mover->AddComponent<engine::Body>();
    Objects o{};
    o.grandparent = w.CreateObject("grandparent");
    o.parent = w.CreateObject("parent", o.grandparent);
    o.still = w.CreateObject("still", o.parent);
    o.still->SetLocalPosition({0, 5});  // y from 4.5 to 5.5
    const auto* volume = o.still->AddComponent<BoxTrigger>(Vec2{1, 1});
    o.other = w.CreateObject("other");
    // Re-parenting must keep the local offset of 5, which puts the volume at y = 0.2 under this
    // object.
    o.other->SetPosition({0, -4.8f});
    // Lets the still volume's bounds be taken and kept before the change, so stale ones would
    // show.
    for (int i = 0; i < 3; ++i) w.Frame(0.02);
    ASSERT_FALSE(w.physics().Touching(moving, volume)) << c.what;
    c.poke(o);
    bool touched = false;
    for (int step = 0; step < 40; ++step) {
      w.Frame(0.02);
      const bool touching = w.physics().Touching(moving, volume);
      // Overlaps serves as the reference answer. A mismatch ends the whole test, so later cases do
      // not run.
      ASSERT_EQ(touching, moving->Overlaps(*volume)) << c.what << ", step " << step;
      touched |= touching;
    }
    // Guards against an empty pass, where both answers stay false for all 40 steps.
    EXPECT_TRUE(touched) << c.what << ": the change never met the mover";
  }
}

}  // namespace
