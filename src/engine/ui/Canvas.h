#pragma once

#include <optional>
#include <vector>

#include "engine/Handle.h"

#include <string>

#include "engine/Component.h"
#include "engine/SortingLayers.h"
#include "engine/Vec2.h"

namespace engine {

class SceneObject;

// The root of a piece of screen-space UI: every UI element on its object or below it belongs to
// it (the nearest canvas up the hierarchy wins). Canvases draw over the world, ordered by their
// sorting layer (see SortingLayers), then their sorting order, then hierarchy order.
//
// Layout happens in canvas pixels: a canvas is referenceResolution tall on every screen and as
// wide as the screen's aspect makes it (its scale is the screen height over the reference
// height). On the reference 1080 x 1920 screen canvas and screen pixels are the same; on a
// 540 x 960 screen one screen pixel is two canvas pixels; on 1440 x 1920 the canvas is
// 1440 wide.
class Canvas : public Component {
 public:
  std::string sortingLayer = std::string(SortingLayers::kDefault);
  int sortingOrder = 0;
  Vec2 referenceResolution{1080.0f, 1920.0f};

  int sortingLayerOrder() const { return SortingLayers::Order(sortingLayer); }

  // Screen pixels per canvas pixel.
  float ScaleFactor(Vec2 screenSize) const;
  // The canvas's own size in canvas pixels on that screen.
  Vec2 CanvasSize(Vec2 screenSize) const;
  Vec2 ScreenToCanvas(Vec2 screenPoint, Vec2 screenSize) const;
  Vec2 CanvasToScreen(Vec2 canvasPoint, Vec2 screenSize) const;

  // The canvas an object's UI belongs to: on the object itself or its nearest ancestor.
  static Canvas* Of(const SceneObject& obj);
  // The centre of an object's rectangle in pixels on the screen as it is now (where a press
  // lands on it); nothing when it has no rectangle or no canvas above it.
  static std::optional<Vec2> ScreenCentreOf(const SceneObject& obj);

  // Every active canvas, in the order they became active: what the hit test searches.
  static const std::vector<Handle<Canvas>>& Active() { return active_; }
  void Activated() override;
  void Deactivated() override;

 private:
  static inline std::vector<Handle<Canvas>> active_;
};

}  // namespace engine
