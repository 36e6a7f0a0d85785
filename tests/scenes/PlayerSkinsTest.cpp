// The clips the art feeds: the cleaner's machine of every skin and the obstacles' reactions,
// played by the real Animator, with the drawn sprite read at sampled times; and every sprite id
// they name checked against the shipped sprite manifest.
#include "scenes/PlayerSkins.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "engine/SpriteRenderer.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "game/obstacles/ObjectsSkin.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "support/EngineFixture.h"

using engine::Animator;
using engine::SpriteRenderer;
using engine::Vec2;
namespace layout = game_layout;

namespace {

constexpr double kTick = 0.05;

std::set<std::string> ManifestSprites() {
  std::ifstream in(std::string(BEATSWEEP_ASSET_DIR) + "/sprites/manifest.json");
  const auto manifest = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  std::set<std::string> ids;
  if (manifest.is_object() && manifest.contains("sprites"))
    for (const auto& [id, entry] : manifest["sprites"].items()) ids.insert(id);
  return ids;
}

// Every sprite key of every state's clip.
std::vector<std::pair<std::string, const engine::AnimationClip*>> Frames(
    const engine::AnimatorController& c) {
  std::vector<std::pair<std::string, const engine::AnimationClip*>> out;
  for (const auto& state : c.states())
    if (state.clip)
      for (const auto& key : state.clip->spriteKeys())
        out.emplace_back(key.sprite, state.clip.get());
  return out;
}

class PlayerSkinsTest : public EngineFixture {
 protected:
  struct Cleaner {
    engine::SceneObject* object;
    SpriteRenderer* sprite;
    Animator* anim;
  };
  Cleaner MakeCleaner(int skin) {
    engine::SceneObject* o = Make("Cleaner");
    auto* sprite = o->AddComponent<SpriteRenderer>("");
    auto* anim = o->AddComponent<Animator>(scenes::PlayerSkinController(skin));
    return {o, sprite, anim};
  }
  // The obstacle part of "SampleScene" with shop item `skin` selected, and one copy of a
  // template, placed at `at` and activated as the spawner does.
  ObstacleManager* BuildObstacles(int skin) {
    Shop::selectedItem = ItemFlagsHelper::FromInt(1 << skin);
    scenes::GameSceneRoots roots;
    world().BeginBuild();
    scenes::BuildObstacles(world(), roots);
    world().EndBuild();
    Step(1, kTick);
    return static_instance::Get(ObstacleManager::obstacleManager);
  }
};

TEST_F(PlayerSkinsTest, EveryFrameAClipNamesIsInTheManifestForEverySkin) {
  const std::set<std::string> sprites = ManifestSprites();
  ASSERT_FALSE(sprites.empty()) << "assets/sprites/manifest.json did not load";
  ASSERT_EQ(scenes::PlayerSkinCount(), layout::kSkinCount);
  for (int skin = 0; skin < scenes::PlayerSkinCount(); ++skin) {
    const std::string prefix = std::string(layout::kSkinNames[skin]) + "_player_";
    for (const auto& [id, clip] : Frames(*scenes::PlayerSkinController(skin))) {
      EXPECT_TRUE(sprites.count(id)) << clip->name() << " names " << id;
      EXPECT_EQ(id.rfind(prefix, 0), 0u) << id << " is not skin " << skin << "'s";
    }
  }
}

// The obstacles' reactions, as each skin's scene builds them.
class ObstacleFramesTest : public PlayerSkinsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ObstacleFramesTest, EveryFrameTheReactionsNameIsInTheManifest) {
  const int skin = GetParam();
  const std::set<std::string> sprites = ManifestSprites();
  ObstacleManager* spawner = BuildObstacles(skin);
  ASSERT_NE(spawner, nullptr);
  engine::SceneObject* cup = world().Spawn(spawner->cupTemplate);
  const auto trash = cup->GetComponent<Animator>()->controller();
  ASSERT_FALSE(Frames(*trash).empty());
  for (const auto& [id, clip] : Frames(*trash))
    EXPECT_TRUE(sprites.count(id)) << clip->name() << " names " << id;
  // The drunk's frames are suffixes of whichever of the skin's drunk sprites he wears.
  engine::SceneObject* drunk = world().Spawn(spawner->drunkTemplate);
  const auto drunkMachine = drunk->GetComponent<Animator>()->controller();
  ObjectsSkin* set = spawner->_objectSkins[static_cast<size_t>(skin)].get();
  ASSERT_NE(set, nullptr);
  ASSERT_FALSE(Frames(*drunkMachine).empty());
  for (const auto& [suffix, clip] : Frames(*drunkMachine)) {
    ASSERT_TRUE(clip->relativeSpriteFrames());
    for (const std::string& base : set->drunkSprites)
      EXPECT_TRUE(sprites.count(base + suffix)) << clip->name() << " names " << base + suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(EverySkin, ObstacleFramesTest, ::testing::Range(0, layout::kSkinCount));

TEST_F(PlayerSkinsTest, TheIdleShowsOnePosePerBeat) {
  Cleaner c = MakeCleaner(1);
  struct Sample {
    float beatSpeed;
    double at;
    const char* sprite;
  };
  // BeatSpeed 1 is a beat of 0.5 s, 1.25 one of 0.4 s.
  for (const Sample& s :
       {Sample{1.0f, 0.0, "beach_player_idle_0"}, Sample{1.0f, 0.45, "beach_player_idle_0"},
        Sample{1.0f, 0.55, "beach_player_idle_1"}, Sample{1.0f, 1.05, "beach_player_idle_0"},
        Sample{1.25f, 0.35, "beach_player_idle_0"}, Sample{1.25f, 0.45, "beach_player_idle_1"}}) {
    c.anim->Play("Idle");
    c.anim->SetFloat("BeatSpeed", s.beatSpeed);
    c.anim->Advance(static_cast<float>(s.at));
    EXPECT_EQ(c.sprite->sprite, s.sprite) << "BeatSpeed " << s.beatSpeed << " at " << s.at;
  }
}

TEST_F(PlayerSkinsTest, AJumpCrouchesLeapsLandsAndReturnsToIdle) {
  Cleaner c = MakeCleaner(2);
  c.object->SetPosition({0.0f, -7.85f});
  c.anim->SetFloat("AnimationSpeed", 1.0f);
  c.anim->SetTrigger("Jump");
  Step(1, kTick);
  ASSERT_TRUE(c.anim->IsInState("Jump"));
  EXPECT_EQ(c.sprite->sprite, "space_player_crouch");
  StepSeconds(0.45, kTick);  // 0.5 s in: the top of the leap
  EXPECT_EQ(c.sprite->sprite, "space_player_jump");
  EXPECT_GT(c.object->position().y, -7.85f + 1.0f);
  StepSeconds(0.45, kTick);  // 0.95 s: landed
  EXPECT_EQ(c.sprite->sprite, "space_player_crouch");
  EXPECT_FLOAT_EQ(c.object->position().y, -7.85f);
  StepSeconds(0.25, kTick);
  EXPECT_TRUE(c.anim->IsInState("Idle"));
  EXPECT_EQ(c.sprite->sprite.rfind("space_player_idle_", 0), 0u);
}

TEST_F(PlayerSkinsTest, TheOneShotsShowTheirPoseAndReturnToIdle) {
  Cleaner c = MakeCleaner(0);
  struct Shot {
    const char* trigger;
    const char* sprite;
    double length;
  };
  for (const Shot& s :
       {Shot{"Slide", "default_player_slide", 1.12},
        Shot{"SwipeLeft", "default_player_swipe_left", 0.45},
        Shot{"SwipeRight", "default_player_swipe_right", 0.45},
        Shot{"Hit", "default_player_hit", 0.5}, Shot{"Cheer", "default_player_happy", 2.4}}) {
    c.anim->SetTrigger(s.trigger);
    Step(1, kTick);
    StepSeconds(0.2, kTick);
    EXPECT_EQ(c.sprite->sprite, s.sprite) << s.trigger;
    StepSeconds(s.length, kTick);
    EXPECT_TRUE(c.anim->IsInState("Idle"))
        << s.trigger << " ends in " << c.anim->currentStateName();
  }
}

TEST_F(PlayerSkinsTest, ATappedTrashPlaysItsSkinsPuffFrames) {
  ObstacleManager* spawner = BuildObstacles(1);
  ASSERT_NE(spawner, nullptr);
  engine::SceneObject* cup = world().Spawn(spawner->cupTemplate);
  auto* sprite = cup->GetComponent<SpriteRenderer>();
  auto* anim = cup->GetComponent<Animator>();
  sprite->sprite = "beach_trash_2";
  anim->SetTrigger("Tapped");
  Step(1, kTick);
  EXPECT_EQ(sprite->sprite, "beach_trash_tapped_0");  // the frame that entered "Clean"
  StepSeconds(0.2, kTick);                            // 0.2 s in
  EXPECT_EQ(sprite->sprite, "beach_trash_tapped_1");
  StepSeconds(0.2, kTick);  // 0.4 s in
  EXPECT_EQ(sprite->sprite, "beach_trash_tapped_2");
  EXPECT_LT(sprite->color.a, 0.5f);
}

// The swiped frames follow the variant he wears, and the knock follows his side: the left-lane
// drunk (unmirrored, cleaned by SWIPE_LEFT) flies left, the mirrored right-lane one right.
TEST_F(PlayerSkinsTest, ASwipedDrunkToppleInHisOwnVariantTowardsTheSwipesSide) {
  ObstacleManager* spawner = BuildObstacles(2);
  ASSERT_NE(spawner, nullptr);
  for (const float mirror : {1.0f, -1.0f}) {
    // Placed while inactive and then activated, as the pools do.
    engine::SceneObject* drunk = world().Spawn(spawner->drunkTemplate);
    drunk->SetActive(false);
    drunk->SetPosition({0.0f, -4.0f});
    drunk->SetLocalScale({mirror, 1.0f});
    drunk->SetActive(true);
    auto* sprite = drunk->GetComponent<SpriteRenderer>();
    auto* anim = drunk->GetComponent<Animator>();
    sprite->sprite = "space_drunk_1";
    anim->SetTrigger("Swiped");
    Step(1, kTick);
    EXPECT_EQ(sprite->sprite, "space_drunk_1_swiped_0");
    StepSeconds(0.3, kTick);
    EXPECT_EQ(sprite->sprite, "space_drunk_1_swiped_1");
    const float x = drunk->position().x;
    if (mirror > 0)
      EXPECT_LT(x, -1.0f);
    else
      EXPECT_GT(x, 1.0f);
    EXPECT_GT(drunk->localScale().x * mirror, 0.0f) << "stays mirrored";
    // Back to the pool: the walking sprite and the place come back for the next trip.
    drunk->SetActive(false);
    EXPECT_EQ(sprite->sprite, "space_drunk_1");
    EXPECT_NEAR(drunk->position().x, 0.0f, 1e-4f);
  }
}

}  // namespace
