/*
 * Assembles the player's animator controllers in code, from sprite ids and key times instead of
 * loaded assets. PlayerSkinController checks the index, and on the first request for a skin calls
 * Build and keeps the result in a static array that later calls share. Build declares the
 * parameters, adds one state per clip, then wires triggers to states by name, so a string used in
 * a transition has to match the one given to AddState or AddTrigger.
 */
#include "scenes/PlayerSkins.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "game/player/Player_AnimationController.h"
#include "game/player/Player_StageClearCheer.h"
#include "scenes/GameLayout.h"

namespace {
constexpr engine::LogTopic kLog{"scenes"};
}  // namespace

namespace scenes {
namespace {

namespace layout = game_layout;
using engine::AnimationClip;
using engine::Vec2;

// Clip seconds of the jump and the slide. At "AnimationSpeed" = speed / 1.8 they last
// 1.8 x 1.111 / speed = 2 / speed seconds: the routines' 1.25 + 0.75 (jump) and 2 (slide).
constexpr float kJumpSeconds = 2.0f / 1.8f;
constexpr float kSlideSeconds = 2.0f / 1.8f;
constexpr float kJumpHeight = 1.1f;

// Position keys of a hop from `from` to `to` seconds: a parabola of `height` in `steps` pieces.
void AddHop(AnimationClip& clip, float from, float to, float height, int steps = 6) {
  // Both ends are included, so `steps` pieces give steps + 1 keys, the first and last at height 0.
  // `steps` must be at least 1, or u becomes 0 / 0. An even count puts a key exactly on the peak:
  // with 6, i = 3 gives u = 0.5 and 4 x 0.5 x 0.5 = 1 times the height.
  for (int i = 0; i <= steps; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(steps);
    clip.AddPositionKey(from + (to - from) * u, {0.0f, 4.0f * height * u * (1.0f - u)});
  }
}

std::shared_ptr<const engine::AnimatorController> Build(const std::string& skin) {
  const std::string p = skin + "_player_";
  auto c = std::make_shared<engine::AnimatorController>("Player_" + skin);
  c->AddFloat("AnimationSpeed", 1.0f).AddFloat("BeatSpeed", 1.0f);
  for (const char* trigger : {"Jump", "Slide", "SwipeLeft", "SwipeRight", "Hit"})
    c->AddTrigger(trigger);
  c->AddTrigger(Player_StageClearCheer::kTrigger);

  c->AddState("Idle",
              AnimationClip::SpriteSequence("PlayerIdle", {p + "idle_0", p + "idle_1"}, 2.0f))
      .speedParameter = "BeatSpeed";

  // Crouch 0.12 s, airborne until 0.9, land in a crouch.
  AnimationClip jump("PlayerJump", kJumpSeconds);
  jump.AddSpriteFrame(0.0f, p + "crouch")
      .AddSpriteFrame(0.12f, p + "jump")
      .AddSpriteFrame(0.9f, p + "crouch")
      .AddEvent(0.0f, Player_AnimationController::kJumpEvent);
  // The hop spans the same 0.12 to 0.9 s as the "jump" sprite, so change both together. Its peak
  // of 1.1 falls at 0.51 s.
  AddHop(jump, 0.12f, 0.9f, kJumpHeight);
  c->AddState("Jump", std::move(jump), /*loop=*/false).speedParameter = "AnimationSpeed";

  AnimationClip slide("PlayerSlide", kSlideSeconds);
  slide.AddSpriteFrame(0.0f, p + "crouch")
      .AddSpriteFrame(0.1f, p + "slide")
      .AddSpriteFrame(0.95f, p + "crouch")
      .AddEvent(0.0f, Player_AnimationController::kSlideEvent);
  c->AddState("Slide", std::move(slide), /*loop=*/false).speedParameter = "AnimationSpeed";

  // `side` is the sign of the lean: -1 gives x = -0.35 at 0.12 s, then 0.33 s to drift back. No
  // speedParameter is set, so unlike Jump and Slide these do not follow "AnimationSpeed".
  for (const float side : {-1.0f, 1.0f}) {
    const bool left = side < 0.0f;
    AnimationClip sweep(left ? "PlayerSwipeLeft" : "PlayerSwipeRight", 0.45f);
    sweep.AddSpriteFrame(0.0f, p + (left ? "swipe_left" : "swipe_right"))
        .AddPositionKey(0.0f, {0.0f, 0.0f})
        .AddPositionKey(0.12f, {0.35f * side, 0.0f})
        .AddPositionKey(0.45f, {0.0f, 0.0f});
    c->AddState(left ? "SwipeLeft" : "SwipeRight", std::move(sweep), /*loop=*/false);
  }

  AnimationClip hit("PlayerHit", 0.5f);
  hit.AddSpriteFrame(0.0f, p + "hit");
  const float shake[] = {0.0f, 0.15f, -0.15f, 0.1f, -0.1f, 0.05f, 0.0f};
  // The bound must equal the length of `shake`. The keys end at 0.3 s on offset 0, so the flinch
  // finishes where it began.
  for (int i = 0; i < 7; ++i) hit.AddPositionKey(0.05f * static_cast<float>(i), {shake[i], 0.0f});
  // The last key restores full opacity before the clip's end at 0.5 s.
  hit.AddAlphaKey(0.0f, 1.0f)
      .AddAlphaKey(0.1f, 0.45f)
      .AddAlphaKey(0.2f, 1.0f)
      .AddAlphaKey(0.3f, 0.45f)
      .AddAlphaKey(0.4f, 1.0f);
  c->AddState("Hit", std::move(hit), /*loop=*/false);

  // Three hops of 0.6 s, a crouch between them, then the pose held.
  AnimationClip happy("PlayerHappy", 2.4f);
  // Hops start at 0, 0.6 and 1.2 s; the last lands at 1.76 s, leaving 0.64 s of held pose.
  for (int i = 0; i < 3; ++i) {
    const float t = 0.6f * static_cast<float>(i);
    happy.AddSpriteFrame(t, p + "crouch").AddSpriteFrame(t + 0.08f, p + "happy");
    AddHop(happy, t + 0.08f, t + 0.56f, 0.5f);
  }
  c->AddState("Happy", std::move(happy), /*loop=*/false);

  const std::pair<const char*, const char*> oneShots[] = {
      {"Jump", "Jump"},
      {"Slide", "Slide"},
      {"SwipeLeft", "SwipeLeft"},
      {"SwipeRight", "SwipeRight"},
      {"Hit", "Hit"},
      {Player_StageClearCheer::kTrigger, "Happy"}};
  // Any state can be interrupted by a trigger, while the way back to Idle waits for the clip's
  // end.
  for (const auto& [trigger, state] : oneShots) {
    c->AddAnyStateTransition(state).WhenTrigger(trigger);
    c->AddTransition(state, "Idle").WaitForEnd(1.0f);
  }
  return c;
}

}  // namespace

int PlayerSkinCount() {
  return layout::kSkinCount;
}

std::shared_ptr<const engine::AnimatorController> PlayerSkinController(int skinIndex) {
  // Immutable once built, so one per skin serves every run and every test.
  static std::array<std::shared_ptr<const engine::AnimatorController>, layout::kSkinCount> built;
  if (skinIndex < 0 || skinIndex >= layout::kSkinCount) {
    kLog.Warning("PlayerSkinController has no skin with index " + std::to_string(skinIndex) +
                 "; the first skin is used. Indices run from 0 to " +
                 std::to_string(layout::kSkinCount - 1));
    skinIndex = 0;
  }
  // A reference, so the assignment below fills the array's slot.
  auto& c = built[static_cast<size_t>(skinIndex)];
  if (!c) c = Build(layout::kSkinNames[skinIndex]);
  return c;
}

}  // namespace scenes
