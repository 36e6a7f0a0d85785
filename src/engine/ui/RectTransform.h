#pragma once

#include "engine/Component.h"
#include "engine/Vec2.h"
#include "engine/ui/Rect.h"

namespace engine {

// The layout rectangle of a UI element, in canvas pixels (y up), relative to its parent's
// rectangle: the nearest ancestor with a RectTransform, or the whole canvas when the parent is
// the canvas's object (or there is none). The object carrying the Canvas always spans the whole
// canvas.
//
// Anchors are fractions of the parent rectangle. With both anchors at one point the element has
// the size sizeDelta; with anchors apart it stretches: size = (anchorMax - anchorMin) * parent
// size + sizeDelta. The pivot (a fraction of the element's own size) sits at the anchor point
// (anchors blended by the pivot) plus anchoredPosition.
//
// Worked numbers: on a 1080 x 1920 canvas, anchors (0.5, 0.5), pivot (0.5, 0.5), anchored
// position (0, 100) and size delta (200, 80) give the canvas rect x 440, y 1020, 200 x 80.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100.0f, 100.0f};

  // The element's rectangle in its own space: the pivot at the origin.
  // A 200 x 80 element with pivot (0.5, 0.5) gives x -100, y -40, 200 x 80.
  Rect rect() const;
  Vec2 size() const { return rect().size(); }
  // Sets sizeDelta so that, with the current anchors and parent, size() becomes `size`.
  void SetSize(Vec2 size);

  // The rectangle in canvas pixels, on the canvas's reference resolution or on a canvas of
  // `canvasSize` (Canvas::CanvasSize for the real screen).
  Rect CanvasRect() const;
  Rect CanvasRect(Vec2 canvasSize) const;

 private:
  Rect ParentCanvasRect(Vec2 canvasSize) const;
  Vec2 DefaultCanvasSize() const;
};

}  // namespace engine
