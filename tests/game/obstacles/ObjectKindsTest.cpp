/*
 * Takes single obstacles through the life a pool gives them: spawned from a template, dressed with
 * a skin, placed, started by a frame, cleaned with Interact, then hidden or placed again. The
 * tests read the effects from the active flag, the handled flag, the sorting order and the
 * animator's trigger counts. Several kinds finish a clean only after a wait in game time, so much
 * of the checking is about when that wait ends and whether it is dropped once the object is
 * reused.
 */
#include <string>

#include "ObstacleFixture.h"
#include "game/run/GameManager.h"

namespace {

class ObjectKindsTest : public ObstacleFixture {
 protected:
  ObjectsSkin* skin = nullptr;

  void SetUp() override {
    ObstacleFixture::SetUp();
    skin = MakeSkin("s", 3);
  }

  // A placed, active obstacle of one kind, dressed from `skin`, after one frame (started).
  template <class Kind>
  Kind* Placed(bool withAnimator = true) {
    engine::SceneObject* o = world().Spawn(KindTemplate<Kind>("K", withAnimator));
    auto* kind = o->GetComponent<Kind>();
    // The skin comes before OnPlace, because placing picks the sprite from it.
    kind->SetSkin(skin);
    kind->OnPlace();
    Step(1);
    return kind;
  }
  static engine::Animator* Anim(ObjectSuperClass* k) {
    return k->object().GetComponent<engine::Animator>();
  }
  static int Order(ObjectSuperClass* k) {
    return k->object().GetComponent<engine::SpriteRenderer>()->sortingOrder;
  }
};

// The handler is a plain function with no object to keep a count in, so the count is global and a
// test sets it to 0 before use.
int g_interacts = 0;
void CountInteract() {
  ++g_interacts;
}

TEST_F(ObjectKindsTest, EachKindWantsItsGestureAndNamesItselfOnceStarted) {
  struct Case {
    engine::Template pattern;
    ObjectType type;
    InputType input;
  };
  const Case cases[] = {
      {KindTemplate<Object_Trash>("Trash"), ObjectType::TRASH, InputType::TAP},
      {KindTemplate<Object_DrunkGuy>("Drunk"), ObjectType::DRUNK, InputType::SWIPE_LEFT},
      {KindTemplate<Object_Sofa>("Sofa"), ObjectType::SOFA, InputType::SWIPE_UP},
      {KindTemplate<Object_Table>("Table"), ObjectType::TABLE, InputType::SWIPE_DOWN},
      {KindTemplate<Object_Liquid>("Liquid"), ObjectType::LIQUID, InputType::HOLD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.name);
    engine::SceneObject* o = world().Spawn(c.pattern);
    // Done before any Step, so the object has been created but not started, which is the state the
    // next check needs.
    o->SetActive(false);  // as a pool leaves it
    auto* kind = o->GetComponent<ObjectSuperClass>();
    // The trash names itself when created; the others when they first start.
    EXPECT_EQ(kind->objectType, c.type == ObjectType::TRASH ? c.type : ObjectType::NONE);
    o->SetActive(true);
    Step(1);
    EXPECT_EQ(kind->objectType, c.type);
    EXPECT_EQ(kind->GetInputType(), c.input);
  }
}

TEST_F(ObjectKindsTest, CleanedTrashPlaysTappedAndGoesAfterHalfASecondOfGameTimeNotWhilePaused) {
  Object_Trash* trash = Placed<Object_Trash>();
  g_interacts = 0;
  ObjectSuperClass::OnInteract.Subscribe(&CountInteract);
  trash->Interact();
  EXPECT_TRUE(trash->GetWasDisabled());
  EXPECT_EQ(Anim(trash)->TriggerCount("Tapped"), 1);
  EXPECT_EQ(g_interacts, 1) << "OnInteract follows every clean";

  // The wait is 0.5 s. These 0.3 s count, the paused 2 s do not, and 0.15 more makes 0.45, still
  // in view; the last 0.1 makes 0.55 and hides it.
  StepSeconds(0.3);
  SetTimeScale(0.0f);  // paused in the middle of the wait: it stays in view
  StepSeconds(2.0);
  EXPECT_TRUE(trash->object().activeSelf());
  SetTimeScale(1.0f);
  StepSeconds(0.15);
  EXPECT_TRUE(trash->object().activeSelf()) << "0.45 s of game time so far";
  StepSeconds(0.1);
  EXPECT_FALSE(trash->object().activeSelf());
  EXPECT_TRUE(trash->GetWasDisabled()) << "the flag keeps its value while idle";
}

TEST_F(ObjectKindsTest, ALaneClearBeforeTheWaitEndsCancelsItForTheNextTrip) {
  Object_Trash* trash = Placed<Object_Trash>();
  trash->Interact();
  StepSeconds(0.2);
  trash->object().SetActive(false);  // the lanes are cleared (a continue)
  trash->OnPlace();                  // and the same object is placed again at once
  EXPECT_FALSE(trash->GetWasDisabled());
  // No Step lies between hiding, placing and showing, so no frame passes in which the old wait
  // could find the object inactive.
  trash->object().SetActive(true);
  // The first wait had 0.3 s left, so a full second would expose it if it were still running.
  StepSeconds(1.0);
  EXPECT_TRUE(trash->object().activeSelf()) << "the earlier trip's wait must not hide it";
}

TEST_F(ObjectKindsTest, TrashPlacementResetsScalePicksASpriteAndLogsIt) {
  engine::SceneObject* o = world().Spawn(KindTemplate<Object_Trash>("Trash"));
  auto* trash = o->GetComponent<Object_Trash>();
  trash->SetSkin(skin);
  o->SetLocalScale({0.2f, 0.3f});  // what a clean animation may have left
  // The top of the random range must still give the last of the three sprites, index 2, and not
  // run past the list.
  FeedRandom({1.0f});
  trash->OnPlace();
  EXPECT_EQ(o->localScale(), (engine::Vec2{1.0f, 1.0f}));
  EXPECT_EQ(o->GetComponent<engine::SpriteRenderer>()->sprite, "s_trash_2");
  EXPECT_TRUE(LogContains("Setting " + std::to_string(o->handleIndex()) + ": s_trash_2"));
}

TEST_F(ObjectKindsTest, DrunkGuyIsMirroredAndWantsTheSwipeAwayFromTheMiddle) {
  auto* drunk = Placed<Object_DrunkGuy>();
  // Uneven values show that mirroring changes only the sign of x and keeps both sizes.
  drunk->object().SetLocalScale({1.5f, 2.0f});
  drunk->SetInputType(true);
  drunk->OnPlace();
  EXPECT_EQ(drunk->GetInputType(), InputType::SWIPE_RIGHT);
  EXPECT_EQ(drunk->object().localScale(), (engine::Vec2{-1.5f, 2.0f}));
  // Placing twice for the same side must not flip the sign back, so the sign is set from the side
  // and not toggled.
  drunk->OnPlace();  // keeps its side until told otherwise
  EXPECT_EQ(drunk->object().localScale().x, -1.5f);

  drunk->SetInputType(false);
  drunk->OnPlace();
  EXPECT_EQ(drunk->GetInputType(), InputType::SWIPE_LEFT);
  EXPECT_EQ(drunk->object().localScale(), (engine::Vec2{1.5f, 2.0f}));

  drunk->Interact();
  EXPECT_TRUE(drunk->GetWasDisabled());
  EXPECT_EQ(Anim(drunk)->TriggerCount("Swiped"), 1);
  StepSeconds(0.55);
  EXPECT_FALSE(drunk->object().activeSelf());
}

TEST_F(ObjectKindsTest, TableDrawsAboveThePlayerFromTheCleanAndFacesByACoinToss) {
  engine::SceneObject* o = world().Spawn(KindTemplate<Object_Table>("Table", false));
  auto* table = o->GetComponent<Object_Table>();
  table->SetSkin(skin);
  struct Toss {
    float facing;
    float scaleX;
  };
  // The threshold is 0.5: a draw below it, such as 0.49, faces one way, and 0.5 itself already
  // mirrors. Both ends of the range are covered too.
  for (const Toss t : {Toss{0.49f, 1.0f}, Toss{0.5f, -1.0f}, Toss{0.0f, 1.0f}, Toss{1.0f, -1.0f}}) {
    FeedRandom({0.0f, t.facing});  // the sprite's draw, then the facing
    table->OnPlace();
    EXPECT_EQ(o->localScale().x, t.scaleX) << "draw " << t.facing;
    EXPECT_EQ(Order(table), 1);
  }
  // There is no Step before the checks, so the flag and the move from layer 1 to 3 must happen
  // inside Interact.
  table->Interact();
  EXPECT_TRUE(table->GetWasDisabled());
  EXPECT_EQ(Order(table), 3) << "at once";
  // Placing undoes both effects of the clean, so a reused table starts again on layer 1 and
  // unhandled.
  table->OnPlace();
  EXPECT_FALSE(table->GetWasDisabled());
  EXPECT_EQ(Order(table), 1);
}

TEST_F(ObjectKindsTest, SofaDrawsAboveThePlayerOnlyAfterTheJumpScaledByObstacleSpeed) {
  auto* gm = Make("GameManager")->AddComponent<GameManager>();
  // The sofa's wait depends on this speed, so the manager is made before the sofa is cleaned. A
  // faster run shortens the wait in proportion.
  gm->obstaclesSpeed = 2.5f;  // 1.25 / 2.5 = 0.5 s
  auto* sofa = Placed<Object_Sofa>(false);
  EXPECT_EQ(Order(sofa), 1);
  sofa->Interact();
  EXPECT_TRUE(sofa->GetWasDisabled());
  // 0.45 s is just short of the 0.5 s wait, and the next 0.1 takes it past the end.
  StepSeconds(0.45);
  EXPECT_EQ(Order(sofa), 1);
  StepSeconds(0.1);
  EXPECT_EQ(Order(sofa), 3);
  EXPECT_TRUE(sofa->object().activeSelf()) << "a sofa leaves through the out-of-bounds volume";

  // A sofa retired during its wait and placed again is not re-layered by that wait.
  sofa->OnPlace();
  sofa->Interact();
  StepSeconds(0.2);
  sofa->object().SetActive(false);
  sofa->OnPlace();
  sofa->object().SetActive(true);
  // The dropped wait had 0.3 s to go; were it still alive, the layer would be 3 by now.
  StepSeconds(1.0);
  EXPECT_EQ(Order(sofa), 1);
}

// Unlike the other kinds, liquid has no wait and hides inside Interact, so no Step is needed
// before the check. It is also the one whose handled flag stays false.
TEST_F(ObjectKindsTest, CleanedLiquidGoesAtOnceWithoutTheHandledFlag) {
  auto* liquid = Placed<Object_Liquid>(false);
  liquid->Interact();
  EXPECT_FALSE(liquid->object().activeSelf());
  EXPECT_FALSE(liquid->GetWasDisabled());
}

TEST_F(ObjectKindsTest, TrashOrDrunkWithoutAnAnimatorRemovesItselfAndSaysWhy) {
  engine::SceneObject* trash = world().Spawn(KindTemplate<Object_Trash>("T", false));
  engine::SceneObject* drunk = world().Spawn(KindTemplate<Object_DrunkGuy>("D", false));
  // No skin or placement is given: the missing animator alone must make the component go by the
  // end of the first frame.
  Step(1);
  EXPECT_EQ(trash->GetComponent<ObjectSuperClass>(), nullptr);
  EXPECT_EQ(drunk->GetComponent<ObjectSuperClass>(), nullptr);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "Animator"));
}

}  // namespace
