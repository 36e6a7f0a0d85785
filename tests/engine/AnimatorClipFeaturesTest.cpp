// Clip events, relative sprite frames and mirrored offsets on the real Animator.
#include <memory>
#include <string>
#include <vector>

#include "engine/SpriteRenderer.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "support/EngineFixture.h"

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::SpriteRenderer;
using engine::Vec2;

namespace {

constexpr double kTick = 0.1;

class Listener : public engine::Component {};

class AnimatorClipFeaturesTest : public EngineFixture {
 protected:
  std::vector<std::string> heard;

  Animator* MakeAnimated(std::shared_ptr<const AnimatorController> c, const std::string& sprite) {
    engine::SceneObject* o = Make("Animated");
    o->AddComponent<SpriteRenderer>(sprite);
    return o->AddComponent<Animator>(std::move(c));
  }
  void Listen(Animator* a, engine::Component* owner) {
    a->SetEventListener(owner, [this](const std::string& e) { heard.push_back(e); });
  }
};

// A 1 s loop with a mark at 0 and one at 0.5, and a one-shot entered by a trigger whose mark
// at 0 must be heard in the very frame that enters it.
TEST_F(AnimatorClipFeaturesTest, EventsAreHeardOncePerPassAndAtTheStartOfAnEnteredState) {
  auto c = std::make_shared<AnimatorController>("Events");
  c->AddTrigger("Go");
  AnimationClip loop("loop", 1.0f);
  loop.AddEvent(0.5f, "half").AddEvent(0.0f, "start");
  c->AddState("Loop", std::move(loop));
  AnimationClip once("once", 0.3f);
  once.AddEvent(0.0f, "go");
  c->AddState("Once", std::move(once), /*loop=*/false);
  c->AddTransition("Loop", "Once").WhenTrigger("Go");
  c->AddTransition("Once", "Loop").WaitForEnd(1.0f);
  Animator* a = MakeAnimated(c, "s");
  Listener* owner = Make("Owner")->AddComponent<Listener>();
  Listen(a, owner);

  Step(1, kTick);  // 0.1
  EXPECT_EQ(heard, std::vector<std::string>{"start"});
  Step(4, kTick);  // 0.5
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "half"}));
  Step(5, kTick);  // 1.0: the second pass begins
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "half", "start"}));
  Step(5, kTick);  // 1.5 (frame sums may land a hair short of it)
  Step(1, kTick);
  EXPECT_EQ(heard.size(), 4u);

  heard.clear();
  a->SetTrigger("Go");
  Step(1, kTick);
  EXPECT_EQ(heard, std::vector<std::string>{"go"});
  Step(3, kTick);  // back in the loop: its start again
  EXPECT_EQ(heard, (std::vector<std::string>{"go", "start"}));

  // A destroyed owner is never called again.
  world().Destroy(owner);
  Step(1, kTick);
  heard.clear();
  a->SetTrigger("Go");
  Step(5, kTick);
  EXPECT_TRUE(heard.empty());
}

// One clip serves every variant: the frames are suffixes of the sprite the object wears, which
// comes back when the state ends or the object is put away. The offset flips on a mirrored one.
TEST_F(AnimatorClipFeaturesTest, RelativeFramesFollowTheWornSpriteAndMirroredOffsetsItsSide) {
  auto c = std::make_shared<AnimatorController>("Knock");
  c->AddTrigger("Hit");
  c->AddState("Idle", AnimationClip("idle", 1.0f));
  AnimationClip knock("knock", 0.4f);
  knock.SetRelativeSpriteFrames()
      .AddSpriteFrame(0.0f, "_a")
      .AddSpriteFrame(0.2f, "_b")
      .SetMirroredPosition()
      .AddPositionKey(0.0f, {0.0f, 0.0f})
      .AddPositionKey(0.4f, {-2.0f, 1.0f});
  c->AddState("Knock", std::move(knock), /*loop=*/false);
  c->AddTransition("Idle", "Knock").WhenTrigger("Hit");
  c->AddTransition("Knock", "Idle").WaitForEnd(1.0f);

  struct Case {
    const char* worn;
    float scaleX;
    float knockedX;
  };
  // At 0.3 s, three quarters of the way.
  for (const Case& k : {Case{"guy_0", 1.0f, -1.5f}, Case{"guy_1", -1.0f, 1.5f}}) {
    Animator* a = MakeAnimated(c, k.worn);
    a->object().SetLocalScale({k.scaleX, 1.0f});
    auto* sprite = a->object().GetComponent<SpriteRenderer>();
    a->SetTrigger("Hit");
    Step(1, kTick);
    EXPECT_EQ(sprite->sprite, std::string(k.worn) + "_a");
    Step(2, kTick);
    EXPECT_EQ(sprite->sprite, std::string(k.worn) + "_b");
    Step(1, kTick);
    EXPECT_NEAR(a->object().position().x, k.knockedX, 1e-4f) << k.worn;
    EXPECT_NEAR(a->object().position().y, 0.75f, 1e-4f);
    Step(2, kTick);  // back in Idle: the worn sprite and the place return
    EXPECT_EQ(sprite->sprite, k.worn);
    EXPECT_NEAR(a->object().position().x, 0.0f, 1e-4f);

    // Put away mid-knock: the same.
    a->SetTrigger("Hit");
    Step(2, kTick);
    a->object().SetActive(false);
    EXPECT_EQ(sprite->sprite, k.worn);
    EXPECT_NEAR(a->object().position().x, 0.0f, 1e-4f);
  }
}

// Another component dressing the object mid-clip is not undone: its sprite becomes the base.
TEST_F(AnimatorClipFeaturesTest, ASpriteDrawnBySomeoneElseMidClipBecomesTheBase) {
  auto c = std::make_shared<AnimatorController>("Relative");
  AnimationClip clip("clip", 1.0f);
  clip.SetRelativeSpriteFrames().AddSpriteFrame(0.0f, "_x");
  c->AddState("S", std::move(clip));
  Animator* a = MakeAnimated(c, "first");
  auto* sprite = a->object().GetComponent<SpriteRenderer>();
  Step(1, kTick);
  EXPECT_EQ(sprite->sprite, "first_x");
  sprite->sprite = "second";
  Step(1, kTick);
  EXPECT_EQ(sprite->sprite, "second_x");
  a->object().SetActive(false);
  EXPECT_EQ(sprite->sprite, "second");
}

}  // namespace
