#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/SortingLayers.h"
#include "engine/Vec2.h"

namespace engine {

// A sprite drawn at its object's position: data the game sets and the front end draws.
//
// Mirroring: the renderer takes the sign of the object's world scale (lossyScale), not of its
// local scale, so a child of a mirrored parent is mirrored too, and two negative scales cancel.
// A drunk guy in the right lane sets local scale x = -1 and draws facing the other way; flipX
// mirrors once more on top of that.
class SpriteRenderer : public Component {
 public:
  SpriteRenderer() = default;
  explicit SpriteRenderer(std::string sprite_, int sortingOrder_ = 0)
      : sprite(std::move(sprite_)), sortingOrder(sortingOrder_) {}

  // The sprite's id, e.g. "trash_0"; empty draws nothing.
  std::string sprite;
  // Tint, alpha included; the front end multiplies the sprite's pixels by it.
  Color color = Color::White();
  // Higher draws on top, within the sorting layer.
  int sortingOrder = 0;
  std::string sortingLayer = std::string(SortingLayers::kDefault);
  // Size in world units at scale 1, centred on the object's position.
  Vec2 size{1.0f, 1.0f};
  bool flipX = false;
  bool flipY = false;

  // The quad to draw, in world units.
  struct Quad {
    Vec2 center;
    Vec2 halfSize;  // always positive
    bool mirroredX = false;
    bool mirroredY = false;
  };
  // size (1, 2) on an object at (3, 0) with world scale (-2, 1) gives centre (3, 0),
  // half size (1, 1) and mirroredX.
  Quad WorldQuad() const;

  // True when something would be drawn: active, enabled, a sprite set and not fully transparent.
  bool visible() const;
  int sortingLayerOrder() const { return SortingLayers::Order(sortingLayer); }
};

}  // namespace engine
