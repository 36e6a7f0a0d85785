#pragma once

#include "engine/Vec2.h"
#include "engine/ui/Rect.h"

namespace engine {

class World;
class UiControl;
class Button;
class Canvas;

// Which UI control lies under a screen point, for the front end: a press on a control belongs
// to the UI and must not also count as a game touch.
//
// Candidates are the controls (buttons, toggles, sliders) that are enabled, active in the
// hierarchy, under an enabled Canvas (a disabled one hides its subtree) and whose RectTransform's
// rectangle contains the point. The one drawn on top wins: the higher canvas sorting layer, then
// the higher canvas sorting order, then the later in hierarchy order (depth first, children in
// order, roots in creation order), as the front end draws them. A control that is not interactable
// still wins and so swallows the press: a game-over button that is not yet interactable shields the
// game below it.
class UiHitTest {
 public:
  struct Hit {
    UiControl* control = nullptr;
    Canvas* canvas = nullptr;
    Rect canvasRect;  // the control's rectangle in canvas pixels
    Vec2 where;       // the point inside it: (0, 0) lower left, (1, 1) upper right
    explicit operator bool() const { return control != nullptr; }
  };

  // `screenPoint` and `screenSize` in screen pixels (y up, origin bottom left).
  static Hit TopControlAt(const World& world, Vec2 screenPoint, Vec2 screenSize);
  static Hit TopControlAt(const World& world, Vec2 screenPoint);  // Camera::screenSize()

  // The topmost control if it is an interactable button, else nullptr.
  static Button* TopButtonAt(const World& world, Vec2 screenPoint, Vec2 screenSize);
  static Button* TopButtonAt(const World& world, Vec2 screenPoint);

  // Presses the topmost control if it accepts presses. Returns true when the point lies over a
  // control at all (pressed or swallowed): the caller then drops the touch.
  static bool Press(const World& world, Vec2 screenPoint, Vec2 screenSize);
  static bool Press(const World& world, Vec2 screenPoint);
};

}  // namespace engine
