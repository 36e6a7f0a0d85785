#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Vec2.h"
#include "engine/ui/ColorBlock.h"

namespace engine {

// What buttons, toggles and sliders share: whether they accept presses, their tints, and a
// press at a point. A control needs a RectTransform on its object and a Canvas on it or above
// it to be found by UiHitTest.
class UiControl : public Component {
 public:
  bool interactable = true;
  ColorBlock colors;
  // Set by the front end while a pointer rests on or holds the control; looks only.
  bool highlighted = false;
  bool pressed = false;

  // Accepts presses: interactable, enabled and active in the hierarchy.
  bool IsInteractable() const { return interactable && isLive(); }

  // The tint for the current look: disabled when not interactable, else pressed, highlighted
  // or normal; times colorMultiplier, each channel clamped to 1.
  Color TintColor() const;

  // A press released on the control. `where` is the press's place inside the control's
  // rectangle as fractions: (0, 0) lower left, (1, 1) upper right. Does nothing and returns
  // false when the control does not accept presses.
  bool Press(Vec2 where = {0.5f, 0.5f});

 protected:
  virtual void OnPress(Vec2 where) = 0;
};

}  // namespace engine
