/*
 * Turns world units and canvas pixels into window points: scale by the letterboxed view's height,
 * add the view's offset, and flip y where the input has y up. The view is computed once in the
 * constructor, so a resized window needs a new GameView.
 */
#include "GameView.h"

#include <cmath>

#include "scenes/GameLayout.h"

namespace {
constexpr float kCanvasHeight = 1920.0f;  // engine::Canvas's reference height
}

GameView::GameView(int windowWidth, int windowHeight) {
  box_.Update(windowWidth, windowHeight, windowWidth, windowHeight);
}

float GameView::pointsPerUnit() const {
  return static_cast<float>(view().height) / game_layout::kWorldHeight;
}

float GameView::pointsPerCanvasPixel() const {
  return static_cast<float>(view().height) / kCanvasHeight;
}

engine::Vec2 GameView::World(engine::Vec2 w) const {
  const float s = pointsPerUnit();
  // In a 540 x 960 view, (2.5, -4) gives x = 270 + 2.5 * 60 = 420 and y = (8 + 4) * 60 = 720.
  return {static_cast<float>(view().x) + static_cast<float>(view().width) * 0.5f + w.x * s,
          static_cast<float>(view().y) + (game_layout::kScreenTopY - w.y) * s};
}

engine::Vec2 GameView::CanvasFromCentre(engine::Vec2 c) const {
  const float s = pointsPerCanvasPixel();
  return {static_cast<float>(view().x) + static_cast<float>(view().width) * 0.5f + c.x * s,
          static_cast<float>(view().y) + static_cast<float>(view().height) * 0.5f - c.y * s};
}

Picture::Box GameView::CanvasBoxFromTopLeft(float x, float y, float width, float height) const {
  // Position and size are rounded separately, so the far edge can be a pixel off the exact one.
  const float s = pointsPerCanvasPixel();
  return {view().x + static_cast<int>(std::lround(x * s)),
          view().y + static_cast<int>(std::lround(y * s)), static_cast<int>(std::lround(width * s)),
          static_cast<int>(std::lround(height * s))};
}

Picture::Box GameView::WorldBox(engine::Vec2 centre, float halfWidth, float halfHeight) const {
  // With y up, the top edge is centre.y plus halfHeight.
  const engine::Vec2 topLeft = World({centre.x - halfWidth, centre.y + halfHeight});
  const float s = pointsPerUnit();
  return {static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y)),
          static_cast<int>(std::lround(2 * halfWidth * s)),
          static_cast<int>(std::lround(2 * halfHeight * s))};
}
