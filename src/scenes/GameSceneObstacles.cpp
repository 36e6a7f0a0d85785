#include <memory>
#include <string>
#include <vector>

#include "common/Tags.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Template.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "game/obstacles/Lane.h"
#include "game/obstacles/ObjectLayers.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/obstacles/Object_Liquid.h"
#include "game/obstacles/Object_Sofa.h"
#include "game/obstacles/Object_Table.h"
#include "game/obstacles/Object_Trash.h"
#include "game/obstacles/ObjectsSkin.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/obstacles/OutOfBounds.h"
#include "game/obstacles/ScrollBackground.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"

namespace scenes {
namespace {

namespace layout = game_layout;

// The shop's skins, in shop order (Item1, Item2, ...): one obstacle sprite set and one ground
// sprite each. Sprite ids are "<skin>_<kind>_<n>" and "<skin>_ground".
const auto& kSkins = layout::kSkinNames;

std::vector<std::string> SpriteIds(const std::string& skin, const char* kind, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(skin + "_" + kind + "_" + std::to_string(i));
  return ids;
}

// The trash's machine: idle, then on "Tapped" the skin's puff, sparkle burst and last twinkle
// (<skin>_trash_tapped_0..2) in place of the bag, popping up and fading out over its 0.5 s wait.
// Idle has no sprite track, so the bag drawn from the skin shows until the tap.
std::shared_ptr<const engine::AnimatorController> TrashController(const std::string& skin) {
  auto c = std::make_shared<engine::AnimatorController>("Trash_" + skin);
  c->AddTrigger("Tapped");
  c->AddState("Idle", engine::AnimationClip("TrashIdle", 1.0f));
  engine::AnimationClip clean("TrashClean", 0.5f);
  for (int i = 0; i < 3; ++i)
    clean.AddSpriteFrame(0.5f * static_cast<float>(i) / 3.0f,
                         skin + "_trash_tapped_" + std::to_string(i));
  clean.AddScaleKey(0.0f, {1.0f, 1.0f})
      .AddScaleKey(0.15f, {1.3f, 1.3f})
      .AddScaleKey(0.5f, {0.2f, 0.2f});
  clean.AddAlphaKey(0.0f, 1.0f).AddAlphaKey(0.5f, 0.0f);
  c->AddState("Clean", std::move(clean), /*loop=*/false);
  c->AddTransition("Idle", "Clean").WhenTrigger("Tapped");
  return c;
}

// The drunk guy's machine: a sway while he walks, then on "Swiped" he topples and lies flat
// (his own variant's "_swiped_0" and "_swiped_1": the frames are relative to the sprite he was
// dressed in), knocked 1.4 units off towards the swipe's side while he squashes and fades.
// Unmirrored he stands in the left lane and wants SWIPE_LEFT, so the knock is keyed to the left;
// the mirrored one in the right lane flies right. Scale keys multiply his own scale, so a
// mirrored drunk stays mirrored.
std::shared_ptr<const engine::AnimatorController> DrunkController() {
  auto c = std::make_shared<engine::AnimatorController>("DrunkGuy");
  c->AddTrigger("Swiped");
  engine::AnimationClip sway("DrunkSway", 1.2f);
  sway.AddPositionKey(0.0f, {-0.08f, 0.0f})
      .AddPositionKey(0.6f, {0.08f, 0.0f})
      .AddPositionKey(1.2f, {-0.08f, 0.0f});
  c->AddState("Walk", std::move(sway));
  engine::AnimationClip swiped("DrunkSwiped", 0.5f);
  swiped.SetRelativeSpriteFrames()
      .AddSpriteFrame(0.0f, "_swiped_0")
      .AddSpriteFrame(0.2f, "_swiped_1");
  swiped.SetMirroredPosition()
      .AddPositionKey(0.0f, {0.0f, 0.0f})
      .AddPositionKey(0.2f, {-0.9f, 0.25f})
      .AddPositionKey(0.5f, {-1.4f, 0.1f});
  swiped.AddScaleKey(0.0f, {1.0f, 1.0f}).AddScaleKey(0.5f, {1.4f, 0.3f});
  swiped.AddAlphaKey(0.0f, 1.0f).AddAlphaKey(0.2f, 1.0f).AddAlphaKey(0.5f, 0.0f);
  c->AddState("Swiped", std::move(swiped), /*loop=*/false);
  c->AddTransition("Walk", "Swiped").WhenTrigger("Swiped");
  return c;
}

constexpr size_t kSpriteIdCapacity = 40;

// What every obstacle template carries: tag, sprite, trigger volume, body.
void DressObstacle(engine::SceneObject& o, const char* sprite, ObjectLayers layer) {
  o.SetTag(std::string(tags::kObject));
  auto* s = o.AddComponent<engine::SpriteRenderer>(sprite, ToSortingOrder(layer));
  s->size = {layout::kObstacleSpriteSize, layout::kObstacleSpriteSize};
  // Room for the longest reaction frame ("default_drunk_0_swiped_0", 24 characters), so a pooled
  // obstacle's first reaction does not grow the id's storage in the middle of a run.
  s->sprite.reserve(kSpriteIdCapacity);
  o.AddComponent<engine::BoxTrigger>(
      engine::Vec2{layout::kObstacleVolumeWidth, layout::kObstacleVolumeHeight});
  o.AddComponent<engine::Body>();
}

// The selected skin's index; a stored selection no skin has falls back to the first.
int SelectedSkin() {
  const int index = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  return index >= 0 && index < layout::kSkinCount ? index : 0;
}

void BuildTemplates(ObstacleManager& spawner) {
  // Every obstacle of a run wears the selected skin, so its tapped frames are that skin's.
  auto trash = TrashController(kSkins[SelectedSkin()]);
  spawner.cupTemplate =
      engine::Template{"Cup", [trash](engine::SceneObject& o) {
                         DressObstacle(o, "default_trash_0", ObjectLayers::TRASH_DEFAULT);
                         o.AddComponent<engine::Animator>(trash);
                         o.AddComponent<Object_Trash>();
                       }};
  auto drunk = DrunkController();
  spawner.drunkTemplate =
      engine::Template{"DrunkGuy", [drunk](engine::SceneObject& o) {
                         DressObstacle(o, "default_drunk_0", ObjectLayers::DRUNKGUY_DEFAULT);
                         o.AddComponent<engine::Animator>(drunk);
                         o.AddComponent<Object_DrunkGuy>();
                       }};
  // No skin dresses the liquid: its template sprite is its own.
  spawner.liquidTemplate =
      engine::Template{"Liquid", [](engine::SceneObject& o) {
                         DressObstacle(o, "liquid_0", ObjectLayers::TRASH_DEFAULT);
                         o.AddComponent<Object_Liquid>();
                       }};
  spawner.sofaTemplate =
      engine::Template{"Sofa", [](engine::SceneObject& o) {
                         DressObstacle(o, "default_sofa_0", ObjectLayers::SOFA_DEFAULT);
                         o.AddComponent<Object_Sofa>();
                       }};
  spawner.tableTemplate =
      engine::Template{"Table", [](engine::SceneObject& o) {
                         DressObstacle(o, "default_table_0", ObjectLayers::TABLE_DEFAULT);
                         o.AddComponent<Object_Table>();
                       }};
}

void BuildLanes(engine::World& world) {
  engine::SceneObject* lanes = world.CreateObject("Lanes");
  const float volumeHeight = layout::kLaneVolumeTopY - layout::kCleaningAreaY;
  // The volume's centre relative to the lane's own position (the spawn point).
  const float volumeOffset =
      (layout::kLaneVolumeTopY + layout::kCleaningAreaY) * 0.5f - layout::kLaneTopY;
  for (int i = 0; i < layout::kLaneCount; ++i) {
    engine::SceneObject* lane = world.CreateObject("Lane" + std::to_string(i), lanes);
    lane->SetPosition({layout::kLaneX[i], layout::kLaneTopY});
    lane->AddComponent<engine::BoxTrigger>(engine::Vec2{layout::kLaneVolumeWidth, volumeHeight},
                                           engine::Vec2{0.0f, volumeOffset});
    lane->AddComponent<Lane>();
  }

  engine::SceneObject* out = world.CreateObject("OutOfBounds");
  out->SetPosition({0.0f, layout::kOutOfBoundsY});
  out->AddComponent<engine::BoxTrigger>(
      engine::Vec2{layout::kOutOfBoundsWidth, layout::kOutOfBoundsHeight});
  out->AddComponent<OutOfBounds>();
}

void BuildGround(engine::World& world) {
  engine::SceneObject* ground = world.CreateObject("Ground");
  const float volumeHeight = layout::kGroundVolumeTopY - layout::kGroundVolumeBottomY;
  ground->SetPosition({0.0f, (layout::kGroundVolumeTopY + layout::kGroundVolumeBottomY) * 0.5f});
  auto* wrap =
      ground->AddComponent<engine::BoxTrigger>(engine::Vec2{layout::kWorldWidth, volumeHeight});
  // The floor is a world of its own: its boards meet only the wrap volume, never the lanes, the
  // zone or the out-of-bounds volume (which would otherwise hear every board go by).
  wrap->SetLayers(layout::kGroundLayer);
  wrap->SetReportsWith(layout::kGroundLayer);
  auto* scroll = ground->AddComponent<ScrollBackground>();
  for (const char* skin : kSkins) scroll->_groundSkins.push_back(std::string(skin) + "_ground");

  // Slightly narrower than the wrap volume, so only the vertical edges ever decide a contact.
  for (int i = 0; i < layout::kGroundTileCount; ++i) {
    engine::SceneObject* tile = world.CreateObject("GroundTile" + std::to_string(i), ground);
    tile->SetTag(std::string(tags::kBackground));
    tile->SetPosition(
        {0.0f, layout::kGroundFirstTileY + layout::kGroundTileHeight * static_cast<float>(i)});
    auto* sprite = tile->AddComponent<engine::SpriteRenderer>(scroll->_groundSkins[0],
                                                              layout::kGroundSortingOrder);
    sprite->size = {layout::kGroundTileWidth, layout::kGroundTileHeight};
    auto* board = tile->AddComponent<engine::BoxTrigger>(
        engine::Vec2{layout::kGroundTileWidth - 0.5f, layout::kGroundTileHeight});
    board->SetLayers(layout::kGroundLayer);
    board->SetReportsWith(layout::kGroundLayer);
    tile->AddComponent<engine::Body>();
  }
}

}  // namespace

void BuildObstacles(engine::World& world, GameSceneRoots& roots) {
  (void)roots;
  BuildLanes(world);

  engine::SceneObject* spawnerObject = world.CreateObject("ObstacleManager");
  auto* spawner = spawnerObject->AddComponent<ObstacleManager>();
  BuildTemplates(*spawner);

  // One obstacle sprite set per shop skin, in shop order; children of the spawner.
  for (const char* skinName : kSkins) {
    const std::string skin(skinName);
    engine::SceneObject* holder = world.CreateObject("ObjectsSkin_" + skin, spawnerObject);
    auto* set = holder->AddComponent<ObjectsSkin>();
    set->trashSprites = SpriteIds(skin, "trash", 3);
    set->drunkSprites = SpriteIds(skin, "drunk", 2);
    set->tableSprites = SpriteIds(skin, "table", 2);
    set->sofaSprites = SpriteIds(skin, "sofa", 2);
    spawner->_objectSkins.emplace_back(set);
  }

  BuildGround(world);
}

}  // namespace scenes
