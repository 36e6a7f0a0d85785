#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/Tags.h"
#include "engine/Physics.h"
#include "engine/SpriteRenderer.h"
#include "engine/Template.h"
#include "engine/animation/Animator.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/Lane.h"
#include "game/obstacles/ObjectPooler.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/obstacles/Object_Liquid.h"
#include "game/obstacles/Object_Sofa.h"
#include "game/obstacles/Object_Table.h"
#include "game/obstacles/Object_Trash.h"
#include "game/obstacles/ObjectsSkin.h"
#include "game/obstacles/ObstacleManager.h"
#include "support/EngineFixture.h"

// Obstacle templates and skins as the game scene has them, small enough to read in a test:
// tag "Object", a sprite, a 1 x 1 trigger volume, a body, the kind (and an animator for the
// trash and the drunk guy).
class ObstacleFixture : public EngineFixture {
 protected:
  template <class Kind>
  static engine::Template KindTemplate(std::string name, bool withAnimator = true) {
    return engine::Template{std::move(name), [withAnimator](engine::SceneObject& o) {
                              o.SetTag(std::string(tags::kObject));
                              o.AddComponent<engine::SpriteRenderer>("template_sprite", 1);
                              o.AddComponent<engine::BoxTrigger>(engine::Vec2{1.0f, 1.0f});
                              o.AddComponent<engine::Body>();
                              if (withAnimator) o.AddComponent<engine::Animator>();
                              o.AddComponent<Kind>();
                            }};
  }

  // A skin whose sprite ids say skin and kind: "<prefix>_trash_0" ...
  ObjectsSkin* MakeSkin(const std::string& prefix, int perKind = 2) {
    auto* skin = Make("Skin_" + prefix)->AddComponent<ObjectsSkin>();
    for (int i = 0; i < perKind; ++i) {
      const std::string n = std::to_string(i);
      skin->trashSprites.push_back(prefix + "_trash_" + n);
      skin->drunkSprites.push_back(prefix + "_drunk_" + n);
      skin->tableSprites.push_back(prefix + "_table_" + n);
      skin->sofaSprites.push_back(prefix + "_sofa_" + n);
    }
    return skin;
  }
};

// A whole spawner: "Lanes" with three lanes at x = -2.5, 0, 2.5 and y = 10, the cleaning area at
// y = 0 (lane length 10), a "TutorialIndicator" with an animator, two skins, the five templates.
// Build() runs one frame, so the spawner has started (pools made) when it returns.
class SpawnerFixture : public ObstacleFixture {
 protected:
  static constexpr float kLaneX[3] = {-2.5f, 0.0f, 2.5f};
  static constexpr float kLaneTop = 10.0f;

  std::array<engine::SceneObject*, 3> lanes{};
  CleaningArea* area = nullptr;
  engine::SceneObject* indicator = nullptr;
  std::array<ObjectsSkin*, 2> skins{};
  ObstacleManager* spawner = nullptr;

  void Build() {
    engine::SceneObject* root = Make("Lanes");
    for (int i = 0; i < 3; ++i) {
      lanes[static_cast<size_t>(i)] = Make("Lane" + std::to_string(i), root);
      lanes[static_cast<size_t>(i)]->SetPosition({kLaneX[i], kLaneTop});
      lanes[static_cast<size_t>(i)]->AddComponent<engine::BoxTrigger>(engine::Vec2{1.0f, 11.0f},
                                                                      engine::Vec2{0.0f, -5.0f});
      lanes[static_cast<size_t>(i)]->AddComponent<Lane>();
    }
    engine::SceneObject* zone = Make("CleaningArea");
    zone->AddComponent<engine::BoxTrigger>(engine::Vec2{9.0f, 2.0f});
    area = zone->AddComponent<CleaningArea>();
    indicator = Make("TutorialIndicator");
    indicator->AddComponent<engine::Animator>();
    skins = {MakeSkin("first"), MakeSkin("second")};

    spawner = Make("ObstacleManager")->AddComponent<ObstacleManager>();
    spawner->cupTemplate = KindTemplate<Object_Trash>("Cup");
    spawner->drunkTemplate = KindTemplate<Object_DrunkGuy>("Drunk");
    spawner->liquidTemplate = KindTemplate<Object_Liquid>("Liquid", false);
    spawner->sofaTemplate = KindTemplate<Object_Sofa>("Sofa", false);
    spawner->tableTemplate = KindTemplate<Object_Table>("Table", false);
    for (ObjectsSkin* s : skins) spawner->_objectSkins.emplace_back(s);
    Step(1);
  }

  ObjectPooler& PoolOf(int poolIndex) {
    return *spawner->objectPools[static_cast<size_t>(poolIndex)].get();
  }

  // Every obstacle of every pool that is in use, in pool order.
  std::vector<engine::SceneObject*> Active() {
    std::vector<engine::SceneObject*> out;
    for (const auto& pool : spawner->objectPools)
      for (const auto& h : pool->pooledObjects)
        if (h && h->activeInHierarchy()) out.push_back(h.get());
    return out;
  }

  // The pool index an obstacle object belongs to, or -1.
  int PoolIndexOf(const engine::SceneObject* o) {
    for (int i = 0; i < ObstacleManager::kPoolCount; ++i)
      for (const auto& h : PoolOf(i).pooledObjects)
        if (h.get() == o) return i;
    return -1;
  }
  // Index of the lane whose x the object stands at, or -1.
  int LaneOf(const engine::SceneObject* o) const {
    for (int i = 0; i < 3; ++i)
      if (o->position().x == kLaneX[i]) return i;
    return -1;
  }
};
