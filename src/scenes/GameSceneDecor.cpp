#include <memory>
#include <string>

#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "shop/ItemFlagsHelper.h"
#include "shop/Shop.h"

namespace scenes {
namespace layout = game_layout;

namespace {
// The selected skin's name; a stored selection no skin has falls back to the first.
std::string SkinName() {
  const int index = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  return layout::kSkinNames[index >= 0 && index < layout::kSkinCount ? index : 0];
}

// The cleaner sways between two idle poses, two a second.
std::shared_ptr<const engine::AnimatorController> PlayerIdle(const std::string& skin) {
  auto c = std::make_shared<engine::AnimatorController>("PlayerIdle");
  c->AddState("Idle", engine::AnimationClip::SpriteSequence(
                          "PlayerIdle", {skin + "_player_idle_0", skin + "_player_idle_1"}, 2.0f));
  return c;
}
}  // namespace

void BuildDecor(engine::World& world, GameSceneRoots& /*roots*/) {
  // The judging zone as the player sees it: a band across the lanes, under the obstacles.
  engine::SceneObject* band = world.CreateObject("CleaningAreaBand");
  band->SetPosition({0.0f, layout::kCleaningAreaY});
  auto* bandSprite =
      band->AddComponent<engine::SpriteRenderer>("cleaning_area", layout::kZoneBandSortingOrder);
  bandSprite->size = {layout::kCleaningAreaWidth, layout::kCleaningAreaHeight};

  const std::string skin = SkinName();
  engine::SceneObject* player = world.CreateObject("PlayerCharacter");
  player->SetPosition({0.0f, layout::kPlayerY});
  auto* sprite = player->AddComponent<engine::SpriteRenderer>(skin + "_player_idle_0",
                                                              layout::kPlayerSortingOrder);
  sprite->size = {layout::kPlayerSize, layout::kPlayerSize};
  player->AddComponent<engine::Animator>()->SetController(PlayerIdle(skin));
}

}  // namespace scenes
