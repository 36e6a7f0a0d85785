/*
 * Resolves an element's rectangle by recursing up the hierarchy: CanvasRect asks ParentCanvasRect
 * for the rectangle above, until a canvas or the root ends the climb. Nothing is cached, so a
 * query recomputes the whole chain from the current fields.
 */
#include "engine/ui/RectTransform.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

Vec2 RectTransform::DefaultCanvasSize() const {
  if (const Canvas* c = Canvas::Of(object())) return c->referenceResolution;
  return {1080.0f, 1920.0f};
}

Rect RectTransform::ParentCanvasRect(Vec2 canvasSize) const {
  const Rect whole{0.0f, 0.0f, canvasSize.x, canvasSize.y};
  for (const SceneObject* p = object().parent(); p; p = p->parent()) {
    // Stops at a canvas even if its object has no RectTransform; otherwise the climb would
    // continue past it.
    if (p->GetComponent<Canvas>()) return whole;
    if (const auto* rt = p->GetComponent<RectTransform>()) return rt->CanvasRect(canvasSize);
  }
  return whole;
}

Rect RectTransform::CanvasRect() const {
  return CanvasRect(DefaultCanvasSize());
}

Rect RectTransform::CanvasRect(Vec2 canvasSize) const {
  if (object().GetComponent<Canvas>()) return {0.0f, 0.0f, canvasSize.x, canvasSize.y};
  const Rect parent = ParentCanvasRect(canvasSize);
  const Vec2 lo{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
  const Vec2 hi{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
  // Stretched example: parent 0..1080, anchors 0 and 1, sizeDelta -40, pivot 0.5 and no offset
  // give width 1040, anchor point 540 and left edge 20.
  const Vec2 size = (hi - lo) + sizeDelta;
  const Vec2 anchorPoint{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
  const Vec2 pivotPoint = anchorPoint + anchoredPosition;
  return {pivotPoint.x - pivot.x * size.x, pivotPoint.y - pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() const {
  const Rect r = CanvasRect();
  return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

void RectTransform::SetSize(Vec2 size) {
  const Vec2 now = rect().size();
  // Size grows one for one with sizeDelta, so adding the difference suffices: width 1040 at
  // sizeDelta -40, set to 1000, gives -80.
  sizeDelta += size - now;
}

}  // namespace engine
