/*
 * Converts between screen and canvas pixels with one factor taken from the heights alone, and
 * keeps the list of active canvases. ScreenCentreOf lays the rectangle out at the current screen's
 * canvas size, then scales its centre back to screen pixels.
 */
#include "engine/ui/Canvas.h"

#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float Canvas::ScaleFactor(Vec2 screenSize) const {
  // The negated tests also catch NaN; returning 1 keeps CanvasSize and ScreenToCanvas from
  // dividing by zero.
  if (!(referenceResolution.y > 0.0f) || !(screenSize.y > 0.0f)) return 1.0f;
  return screenSize.y / referenceResolution.y;
}

Vec2 Canvas::CanvasSize(Vec2 screenSize) const {
  const float s = ScaleFactor(screenSize);
  return {screenSize.x / s, screenSize.y / s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 screenPoint, Vec2 screenSize) const {
  return screenPoint / ScaleFactor(screenSize);
}

Vec2 Canvas::CanvasToScreen(Vec2 canvasPoint, Vec2 screenSize) const {
  return canvasPoint * ScaleFactor(screenSize);
}

void Canvas::Activated() {
  active_.push_back(this);
}

void Canvas::Deactivated() {
  for (auto it = active_.begin(); it != active_.end(); ++it)
    if (it->get() == this) {
      // Erasing in place keeps the others in activation order; it invalidates the iterator, so the
      // loop must end here.
      active_.erase(it);
      return;
    }
}

Canvas* Canvas::Of(const SceneObject& obj) {
  for (const SceneObject* o = &obj; o; o = o->parent())
    if (Canvas* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

std::optional<Vec2> Canvas::ScreenCentreOf(const SceneObject& obj) {
  const auto* rect = obj.GetComponent<RectTransform>();
  const Canvas* canvas = Of(obj);
  if (!rect || !canvas) return std::nullopt;
  const Vec2 screen = Camera::screenSize();
  return canvas->CanvasToScreen(rect->CanvasRect(canvas->CanvasSize(screen)).center(), screen);
}

}  // namespace engine
