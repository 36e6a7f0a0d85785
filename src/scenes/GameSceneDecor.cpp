#include <string>

#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/player/Player_AnimationController.h"
#include "game/player/Player_StageClearCheer.h"
#include "game/run/GameManager.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "scenes/PlayerSkins.h"

namespace scenes {
namespace layout = game_layout;

namespace {
// The selected skin's index; a stored selection no skin has falls back to the first.
int SkinIndex() {
  const int index = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  return index >= 0 && index < layout::kSkinCount ? index : 0;
}
}  // namespace

void BuildDecor(engine::World& world, GameSceneRoots& /*roots*/) {
  // The judging zone as the player sees it: a band across the lanes, under the obstacles.
  engine::SceneObject* band = world.CreateObject("CleaningAreaBand");
  band->SetPosition({0.0f, layout::kCleaningAreaY});
  auto* bandSprite =
      band->AddComponent<engine::SpriteRenderer>("cleaning_area", layout::kZoneBandSortingOrder);
  bandSprite->size = {layout::kCleaningAreaWidth, layout::kCleaningAreaHeight};

  // The application resource "PlayerSkin", the skin GameManager::GetSkin falls back on while
  // the shop has handed over none: the selected skin's, so a run that never passed the shop
  // still shows the skin its obstacles and ground are dressed in.
  GameManager::playerSkinResource = [] { return PlayerSkinController(SkinIndex()); };

  // The cleaner rests at the front, where his jump and slide routines return him.
  const std::string skin = layout::kSkinNames[SkinIndex()];
  engine::SceneObject* player = world.CreateObject(Player_AnimationController::kObjectName);
  player->SetPosition({0.0f, layout::kPlayerY});
  auto* sprite = player->AddComponent<engine::SpriteRenderer>(
      skin + "_player_idle_0", Player_AnimationController::kFrontSortingOrder);
  sprite->size = {layout::kPlayerSize, layout::kPlayerSize};
  // Room for the longest pose id ("default_player_swipe_right"): no pose grows it mid-run.
  sprite->sprite.reserve(40);
  player->AddComponent<engine::Animator>();
  player->AddComponent<Player_AnimationController>();
  player->AddComponent<Player_StageClearCheer>();
}

}  // namespace scenes
