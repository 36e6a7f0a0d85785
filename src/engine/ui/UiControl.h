#pragma once

#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Handle.h"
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

  // Every live control (enabled, active in the hierarchy), in the order they became live: the
  // hit test's first look. A press on the game's lanes meets no control, and finding that out
  // from these few beats a walk of every canvas's objects. A subclass that overrides Activated
  // or Deactivated calls these.
  static const std::vector<Handle<UiControl>>& Live() { return live_; }
  void Activated() override;
  void Deactivated() override;

 protected:
  virtual void OnPress(Vec2 where) = 0;

 private:
  static inline std::vector<Handle<UiControl>> live_;
};

}  // namespace engine
