#include "engine/animation/Animator.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/SpriteRenderer.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Image.h"
#include "support/EngineFixture.h"

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::SceneObject;
using engine::SpriteRenderer;
using engine::Vec2;

namespace {

constexpr double kTick = 0.05;  // one frame in these tests

// The trash obstacle: an idle loop of two frames at 10 fps (0.2 s), and a 0.5-second clean
// that fades out and shrinks to half, at a speed scaled by "SpeedMultiplier", then back to idle.
std::shared_ptr<const AnimatorController> TrashController() {
  auto c = std::make_shared<AnimatorController>("Trash");
  c->AddTrigger("Tapped").AddFloat("SpeedMultiplier", 1.0f);
  c->AddState("Idle", AnimationClip::SpriteSequence("idle", {"trash_0", "trash_1"}, 10.0f));
  AnimationClip clean("clean", 0.5f);
  clean.AddSpriteFrame(0, "trash_clean")
      .AddAlphaKey(0, 1)
      .AddAlphaKey(0.5f, 0)
      .AddScaleKey(0, {1, 1})
      .AddScaleKey(0.5f, {0.5f, 0.5f});
  c->AddState("Clean", std::move(clean), /*loop=*/false).speedParameter = "SpeedMultiplier";
  c->AddTransition("Idle", "Clean").WhenTrigger("Tapped");
  c->AddTransition("Clean", "Idle").WaitForEnd(1.0f);
  return c;
}

class AnimatorTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    trash = MakeTrash("Trash");
    sprite = trash->GetComponent<SpriteRenderer>();
    anim = trash->GetComponent<Animator>();
  }

  SceneObject* MakeTrash(const std::string& name) {
    auto* obj = Make(name);
    obj->AddComponent<SpriteRenderer>();
    obj->AddComponent<Animator>(controller);
    return obj;
  }
  // Taps and runs the frame that enters "Clean" at clip time 0.
  void Tap() {
    anim->SetTrigger("Tapped");
    Step(1, kTick);
    ASSERT_TRUE(anim->IsInState("Clean"));
  }

  std::shared_ptr<const AnimatorController> controller = TrashController();
  SceneObject* trash = nullptr;
  SpriteRenderer* sprite = nullptr;
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, ATriggerFiresItsTransitionAndIsConsumed) {
  EXPECT_EQ(anim->currentStateName(), "Idle");
  EXPECT_EQ(sprite->sprite, "trash_0");  // the default state is applied on activation

  anim->SetTrigger("Tapped");
  EXPECT_TRUE(anim->IsTriggerSet("Tapped"));
  EXPECT_EQ(anim->currentStateName(), "Idle");  // transitions run in the frame
  Step(1, kTick);
  EXPECT_EQ(anim->currentStateName(), "Clean");
  EXPECT_EQ(sprite->sprite, "trash_clean");
  EXPECT_FALSE(anim->IsTriggerSet("Tapped"));
  EXPECT_EQ(anim->FiredTriggers(), (std::vector<std::string>{"Tapped"}));
  EXPECT_EQ(anim->TriggerCount("Tapped"), 1);
}

TEST_F(AnimatorTest, ExitTimeReturnsToIdleAndTheLookComesBack) {
  trash->SetLocalScale({-1, 1});  // a mirrored obstacle stays mirrored throughout
  Tap();
  Step(5, kTick);  // 0.25 s into the clean
  EXPECT_NEAR(anim->normalizedTime(), 0.5f, 1e-4f);
  EXPECT_NEAR(sprite->color.a, 0.5f, 1e-4f);
  EXPECT_NEAR(trash->localScale().x, -0.75f, 1e-4f);
  EXPECT_NEAR(trash->localScale().y, 0.75f, 1e-4f);

  Step(4, kTick);  // 0.45 s
  EXPECT_EQ(anim->currentStateName(), "Clean");
  Step(3, kTick);  // past 0.5 s
  EXPECT_EQ(anim->currentStateName(), "Idle");
  EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);
  EXPECT_EQ(trash->localScale(), (Vec2{-1, 1}));
  EXPECT_EQ(sprite->sprite.rfind("trash_", 0), 0u);
  EXPECT_NE(sprite->sprite, "trash_clean");
}

TEST_F(AnimatorTest, ATriggerNoTransitionUsesStaysSetUntilOneDoes) {
  Tap();
  anim->SetTrigger("Tapped");  // nothing leaves "Clean" on a tap
  Step(3, kTick);
  EXPECT_TRUE(anim->IsTriggerSet("Tapped"));
  // The clean ends: back to idle, where the waiting tap starts it again a frame later.
  for (int i = 0; i < 20 && anim->IsInState("Clean"); ++i) Step(1, kTick);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  Step(1, kTick);
  EXPECT_EQ(anim->currentStateName(), "Clean");
  EXPECT_FALSE(anim->IsTriggerSet("Tapped"));
  EXPECT_EQ(anim->TriggerCount("Tapped"), 2);

  anim->SetTrigger("Tapped");
  anim->ResetTrigger("Tapped");
  EXPECT_FALSE(anim->IsTriggerSet("Tapped"));
  EXPECT_EQ(anim->TriggerCount("Tapped"), 3);  // the record counts fires, not consumption
}

TEST_F(AnimatorTest, SpriteFramesFollowTheClockAndLoop) {
  const char* expected[] = {"trash_0", "trash_1", "trash_0", "trash_1"};  // at .05 .15 .25 .35
  Step(1, kTick);
  for (const char* frame : expected) {
    EXPECT_EQ(sprite->sprite, frame);
    Step(2, kTick);
  }
}

TEST_F(AnimatorTest, TheSpeedParameterScalesPlayback) {
  for (float multiplier : {1.0f, 2.0f, 0.5f}) {
    SCOPED_TRACE(multiplier);
    anim->SetFloat("SpeedMultiplier", multiplier);
    Tap();
    Step(2, kTick);  // 0.1 s of real time
    EXPECT_NEAR(anim->normalizedTime(), 0.2f * multiplier, 1e-4f);
    EXPECT_NEAR(sprite->color.a, 1.0f - 0.2f * multiplier, 1e-4f);
    anim->Play("Idle");
  }
  // The index path drives the same value.
  const int index = anim->ParameterIndex("SpeedMultiplier");
  anim->SetFloat(index, 4.0f);
  EXPECT_FLOAT_EQ(anim->GetFloat("SpeedMultiplier"), 4.0f);
}

TEST_F(AnimatorTest, UnscaledAnimatorsPlayWhileTheGameIsFrozen) {
  SceneObject* screen = MakeTrash("GameOver");
  screen->GetComponent<Animator>()->realTime = true;
  SetTimeScale(0.0f);
  Step(3, kTick);  // 0.15 s of real time, none of scaled time
  EXPECT_EQ(screen->GetComponent<SpriteRenderer>()->sprite, "trash_1");
  EXPECT_EQ(sprite->sprite, "trash_0");
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
}

TEST_F(AnimatorTest, SwappingTheControllerResetsTheStateAndKeepsParameters) {
  auto skin = std::make_shared<AnimatorController>("PlayerSkin");
  skin->AddFloat("SpeedMultiplier", 1.0f).AddBool("FadeAway", true).AddTrigger("Tapped");
  skin->AddState("Other", AnimationClip::SpriteSequence("other", {"player_other"}, 1.0f));
  skin->AddState("Run", AnimationClip::SpriteSequence("run", {"player_run"}, 1.0f));
  skin->SetDefaultState("Run");

  anim->SetFloat("SpeedMultiplier", 3.0f);
  Tap();
  Step(1, kTick);  // mid-fade: alpha below 1
  ASSERT_LT(sprite->color.a, 1.0f);
  anim->SetTrigger("Tapped");  // pending across the swap

  anim->SetController(skin);
  EXPECT_EQ(anim->currentStateName(), "Run");
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
  EXPECT_EQ(sprite->sprite, "player_run");                   // applied at once
  EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);                    // the fade is undone
  EXPECT_FLOAT_EQ(anim->GetFloat("SpeedMultiplier"), 3.0f);  // kept by name
  EXPECT_TRUE(anim->GetBool("FadeAway"));                    // new: the new default
  EXPECT_FALSE(anim->IsTriggerSet("Tapped"));                // triggers start clear

  anim->SetController(controller);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  EXPECT_FLOAT_EQ(anim->GetFloat("SpeedMultiplier"), 3.0f);
  EXPECT_FALSE(LogContains("Animator"));  // a clean swap reports nothing
}

TEST_F(AnimatorTest, OffsetAndScaleRideOnWhatTheGameSetsAndLeaveWithDeactivation) {
  auto c = std::make_shared<AnimatorController>("Banner");
  AnimationClip show("show", 1.0f);
  show.AddPositionKey(0, {0, 0}).AddPositionKey(1, {0, -2});
  show.AddScaleKey(0, {1, 1}).AddScaleKey(1, {0.5f, 0.5f});
  c->AddState("Show", std::move(show), /*loop=*/false);

  auto* banner = Make("Stage Cleared");
  banner->SetLocalPosition({1, 5});
  banner->SetLocalScale({-1, 1});
  auto* a = banner->AddComponent<Animator>(c);
  auto near = [](Vec2 v, Vec2 want) {
    return std::fabs(v.x - want.x) < 1e-4f && std::fabs(v.y - want.y) < 1e-4f;
  };

  Step(10, kTick);  // halfway
  EXPECT_TRUE(near(banner->localPosition(), {1, 4}));
  EXPECT_TRUE(near(banner->localScale(), {-0.75f, 0.75f}));

  banner->Translate({2, 0});  // game code moves it meanwhile
  Step(12, kTick);            // to the end (held there)
  EXPECT_TRUE(near(banner->localPosition(), {3, 3}));
  EXPECT_TRUE(near(banner->localScale(), {-0.5f, 0.5f}));

  banner->SetLocalScale({1, 1});  // game code sets a new scale: it becomes the base
  Step(1, kTick);
  EXPECT_TRUE(near(banner->localScale(), {0.5f, 0.5f}));

  banner->SetActive(false);  // an inactive object carries no animation leftovers
  EXPECT_TRUE(near(banner->localPosition(), {3, 5}));
  EXPECT_TRUE(near(banner->localScale(), {1, 1}));
  banner->SetActive(true);  // starts over in the default state
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.0f);
  EXPECT_TRUE(near(banner->localPosition(), {3, 5}));
}

TEST_F(AnimatorTest, BoolFloatAndAnyStateConditions) {
  auto c = std::make_shared<AnimatorController>("Player");
  c->AddFloat("AnimationSpeed", 1.0f).AddBool("Grounded", true).AddTrigger("Hit");
  for (const char* s : {"Idle", "Run", "Fall", "Hit"}) c->AddState(s, AnimationClip(s, 1.0f));
  c->AddTransition("Idle", "Run").WhenFloatAbove("AnimationSpeed", 1.0f);
  c->AddTransition("Run", "Idle").WhenFloatBelow("AnimationSpeed", 1.0f);
  c->AddAnyStateTransition("Fall").WhenBool("Grounded", false).NotToSelf();
  c->AddTransition("Fall", "Idle").WhenBool("Grounded", true);
  c->AddAnyStateTransition("Hit").WhenTrigger("Hit");
  auto* a = Make("Player")->AddComponent<Animator>(c);

  struct Case {
    const char* what;
    void (*act)(Animator&);
    const char* state;
  } cases[] = {
      {"exactly 1 is not above 1", [](Animator& x) { x.SetFloat("AnimationSpeed", 1.0f); }, "Idle"},
      {"above", [](Animator& x) { x.SetFloat("AnimationSpeed", 1.5f); }, "Run"},
      {"below", [](Animator& x) { x.SetFloat("AnimationSpeed", 0.5f); }, "Idle"},
      {"bool from any state", [](Animator& x) { x.SetBool("Grounded", false); }, "Fall"},
      {"no restart of itself", [](Animator&) {}, "Fall"},
      {"bool back", [](Animator& x) { x.SetBool("Grounded", true); }, "Idle"},
      {"trigger from any state", [](Animator& x) { x.SetTrigger("Hit"); }, "Hit"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.act(*a);
    Step(1, kTick);
    EXPECT_EQ(a->currentStateName(), k.state);
  }
  EXPECT_FALSE(a->IsTriggerSet("Hit"));
}

TEST_F(AnimatorTest, FiredTriggerRecordIsBoundedAndCountsEveryFire) {
  auto* grade = Make("GradeArea")->AddComponent<Animator>();  // no controller yet
  grade->SetFloat("SpeedMultiplier", 0.4f);
  EXPECT_FLOAT_EQ(grade->GetFloat("SpeedMultiplier"), 0.4f);
  const size_t fires = Animator::kFiredHistory + 6;
  for (size_t i = 0; i < fires; ++i) grade->SetTrigger(i % 2 ? "Great" : "Good");
  EXPECT_EQ(grade->TriggerCount("Good") + grade->TriggerCount("Great"), static_cast<int>(fires));
  const auto fired = grade->FiredTriggers();
  ASSERT_EQ(fired.size(), Animator::kFiredHistory);
  EXPECT_EQ(fired.back(), "Great");       // the newest stay
  EXPECT_FALSE(LogContains("Animator"));  // without a controller nothing is undeclared

  grade->ClearFiredTriggers();
  EXPECT_TRUE(grade->FiredTriggers().empty());
  EXPECT_EQ(grade->TriggerCount("Good"), 0);
}

TEST_F(AnimatorTest, BindingReportsMistakesInTheController) {
  auto c = std::make_shared<AnimatorController>("Broken");
  c->AddBool("Grounded");
  c->AddState("Idle", AnimationClip("idle", 1.0f));
  c->SetDefaultState("Idel");
  c->AddTransition("Idle", "Nowhere").WhenTrigger("Go");
  c->AddTransition("Idle", "Idle").WhenFloatAbove("Grounded", 0.5f);  // a bool used as a float
  c->AddAnyStateTransition("Idle").WhenTrigger("Undeclared");
  auto* a = Make("Broken")->AddComponent<Animator>(c);

  EXPECT_EQ(a->currentStateName(), "Idle");  // the first state stands in for the default
  EXPECT_TRUE(LogContains("Idel"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Nowhere"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "never holds"));
  EXPECT_TRUE(LogContains("Undeclared"));
  a->SetFloat("Grounded", 2.0f);  // wrong type: ignored and said
  EXPECT_FALSE(a->GetBool("Grounded"));
  EXPECT_TRUE(LogContains("is a bool"));
  Step(3, kTick);  // and it still runs
  EXPECT_EQ(a->currentStateName(), "Idle");
}

}  // namespace
