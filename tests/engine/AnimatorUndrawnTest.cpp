// In a world that nothing draws the animators skip work: frames with nothing to do but move the
// time on, samples past a clip's last keys, transitions that cannot fire, and the offsets and
// scale of UI elements and picture-only animators. None of that may change what a rule sees, so
// the same script is played drawn and undrawn and every frame compared.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::SceneObject;
using engine::Vec2;

namespace {

constexpr double kTick = 0.05;

// "Idle" holds still; "Walking" sways it (a loop with a position track); "Pop" knocks it aside
// (mirrored) and squashes it over 0.5 s, then holds its last keys until it leaves at 1.5 passes
// (an end point well after the clip's end), at a rate set by "Speed", with an event at 0.2 s.
std::shared_ptr<const AnimatorController> Machine() {
  auto c = std::make_shared<AnimatorController>("Script");
  c->AddBool("Walking").AddTrigger("Pop").AddFloat("Speed", 1.0f);
  c->AddState("Idle", AnimationClip("idle", 1.0f));
  AnimationClip sway("sway", 0.6f);
  sway.AddPositionKey(0, {-0.1f, 0})
      .AddPositionKey(0.3f, {0.1f, 0})
      .AddPositionKey(0.6f, {-0.1f, 0});
  c->AddState("Walk", std::move(sway));
  AnimationClip pop("pop", 0.5f);
  pop.SetMirroredPosition()
      .AddPositionKey(0, {0, 0})
      .AddPositionKey(0.2f, {-0.9f, 0.25f})
      .AddPositionKey(0.4f, {-1.4f, 0.1f});
  pop.AddScaleKey(0, {1, 1}).AddScaleKey(0.5f, {1.4f, 0.3f});
  pop.AddEvent(0.2f, "Hit");
  c->AddState("Pop", std::move(pop), /*loop=*/false).speedParameter = "Speed";
  c->AddTransition("Idle", "Walk").WhenBool("Walking", true);
  c->AddTransition("Walk", "Idle").WhenBool("Walking", false);
  c->AddAnyStateTransition("Pop").WhenTrigger("Pop").NotToSelf();
  c->AddTransition("Pop", "Idle").WaitForEnd(1.5f);
  c->AddTransition("Pop", "Walk").WaitForEnd(1.2f).WhenBool("Walking", true);
  return c;
}

std::string Bits(Vec2 v) {
  std::ostringstream s;
  s << std::hex << std::bit_cast<uint32_t>(v.x) << ',' << std::bit_cast<uint32_t>(v.y);
  return s.str();
}

class AnimatorUndrawnTest : public EngineFixture {
 protected:
  struct Actor {
    SceneObject* obj;
    Animator* anim;
    std::vector<std::string> heard;
  };

  // One frame's record per actor: what a rule can see. `motion` adds the local position and
  // scale, bit for bit.
  static std::string Look(const Actor& a, bool motion) {
    std::ostringstream s;
    s << a.anim->currentStateName() << ' ' << std::bit_cast<uint32_t>(a.anim->normalizedTime());
    for (const std::string& e : a.heard) s << ' ' << e;
    if (motion) s << ' ' << Bits(a.obj->localPosition()) << ' ' << Bits(a.obj->localScale());
    return s.str();
  }

  // Plays the script on a scene object, a UI element and a picture-only one; returns every
  // frame's look, and in an undrawn world checks that the last two keep their own place.
  std::vector<std::string> Play(bool drawn) {
    world().drawn = drawn;
    auto machine = Machine();
    std::vector<Actor> actors;
    for (int kind = 0; kind < 3; ++kind) {
      SceneObject* obj = Make("actor" + std::to_string(kind));
      obj->SetLocalPosition({2.0f, 1.0f});
      if (kind == 1) obj->AddComponent<engine::RectTransform>();
      auto* anim = obj->AddComponent<Animator>(machine);
      anim->pictureOnly = kind == 2;
      actors.push_back({obj, anim, {}});
    }
    // The picture-only one has no listener, so nothing but the time moves in its held pop.
    for (size_t k = 0; k < 2; ++k) {
      Actor& a = actors[k];
      a.anim->SetEventListener(a.anim, [&a](const std::string& e) { a.heard.push_back(e); });
    }

    std::vector<std::string> looks;
    for (int frame = 0; frame < 140; ++frame) {
      for (Actor& a : actors) {
        Animator& an = *a.anim;
        switch (frame) {
          case 5:
            an.SetBool("Walking", true);
            break;  // Idle -> Walk
          case 18:
            an.SetBool("Walking", false);
            break;  // Walk -> Idle
          case 20:
            an.SetTrigger("Pop");
            break;  // any state -> Pop, ends at 30
          case 31:
            a.obj->SetLocalScale({-1, 1});
            break;  // mirrored while held at the end
          case 33:
            an.SetBool("Walking", true);
            break;  // past 1.2: Pop -> Walk at once
          case 45:
            an.SetBool("Walking", false);
            break;
          case 50:
            an.SetTrigger("Pop");
            break;  // and again, slower: it leaves
          case 51:
            an.SetFloat("Speed", 0.5f);
            break;  // for Idle at 1.5 on its own
          case 75:
            a.obj->SetLocalScale({1, 1});
            break;  // a new base while held
          case 100:
            an.speed = 3.0f;
            break;  // `speed` changes in Idle
          case 110:
            an.SetBool("Walking", true);
            break;
          default:
            break;
        }
        a.heard.clear();
      }
      Step(1, kTick);
      for (size_t k = 0; k < actors.size(); ++k) {
        looks.push_back(std::to_string(frame) + " #" + std::to_string(k) + " " +
                        Look(actors[k], k == 0));
        if (!drawn && k > 0) {
          EXPECT_EQ(Bits(actors[k].obj->localPosition()), Bits({2.0f, 1.0f})) << looks.back();
        }
      }
    }
    for (Actor& a : actors) world().Destroy(a.obj);
    Step(1, kTick);
    return looks;
  }
};

TEST_F(AnimatorUndrawnTest, AnUndrawnWorldSeesTheSameStatesTimesEventsAndSceneMotion) {
  const std::vector<std::string> drawn = Play(true);
  const std::vector<std::string> undrawn = Play(false);
  ASSERT_EQ(drawn.size(), undrawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], undrawn[i]) << "line " << i;

  // The script reaches what it means to: each state, the event, the mirrored knock.
  auto seen = [&](const std::string& part) {
    for (const std::string& l : undrawn)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(seen("#0 Walk"));
  EXPECT_TRUE(seen("#2 Pop"));
  EXPECT_TRUE(seen(" Hit"));
  EXPECT_TRUE(seen("#1 Walk"));
  EXPECT_TRUE(seen("100 #2 Idle"));  // the slow pop left on its own
}

// The undrawn skips are for worlds that nothing draws: a drawn UI element and a drawn
// picture-only animator still move their picture.
TEST_F(AnimatorUndrawnTest, DrawnUiElementsAndPictureOnlyAnimatorsStillMove) {
  auto c = std::make_shared<AnimatorController>("Nudge");
  AnimationClip nudge("nudge", 1.0f);
  nudge.AddPositionKey(0, {0, 0}).AddPositionKey(1, {0, 2}).AddScaleKey(0, {1, 1}).AddScaleKey(
      1, {2, 2});
  c->AddState("Nudge", std::move(nudge), /*loop=*/false);
  for (bool drawn : {true, false}) {
    world().drawn = drawn;
    SceneObject* ui = Make("ui");
    ui->AddComponent<engine::RectTransform>();
    ui->AddComponent<Animator>(c);
    SceneObject* hint = Make("hint");
    hint->AddComponent<Animator>(c)->pictureOnly = true;
    SceneObject* plain = Make("plain");
    plain->AddComponent<Animator>(c);
    Step(10, kTick);  // halfway
    auto near = [](Vec2 v, Vec2 want) {
      return std::fabs(v.x - want.x) < 1e-4f && std::fabs(v.y - want.y) < 1e-4f;
    };
    const Vec2 moved{0, 1}, grown{1.5f, 1.5f};
    EXPECT_TRUE(near(plain->localPosition(), moved));
    EXPECT_TRUE(near(plain->localScale(), grown));
    for (SceneObject* o : {ui, hint}) {
      EXPECT_TRUE(near(o->localPosition(), drawn ? moved : Vec2{})) << o->name();
      EXPECT_TRUE(near(o->localScale(), drawn ? grown : Vec2{1, 1})) << o->name();
    }
    for (SceneObject* o : {ui, hint, plain}) world().Destroy(o);
    Step(1, kTick);
  }
}

}  // namespace
