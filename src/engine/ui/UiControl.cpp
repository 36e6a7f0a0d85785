/*
 * Checks interactability before handing a press to the subclass's OnPress, picks the tint, and
 * maintains the shared list of live controls.
 */
#include "engine/ui/UiControl.h"

#include <algorithm>

namespace engine {

Color UiControl::TintColor() const {
  Color c = colors.normalColor;
  if (!IsInteractable())
    c = colors.disabledColor;
  else if (pressed)
    c = colors.pressedColor;
  else if (highlighted)
    c = colors.highlightedColor;
  const float m = colors.colorMultiplier;
  // Alpha is scaled as well: a disabled alpha of 0.5 with a multiplier of 2 becomes fully opaque.
  auto k = [m](float v) { return std::clamp(v * m, 0.0f, 1.0f); };
  return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

void UiControl::Activated() {
  live_.push_back(this);
}

void UiControl::Deactivated() {
  for (auto it = live_.begin(); it != live_.end(); ++it)
    if (it->get() == this) {
      live_.erase(it);
      return;
    }
}

bool UiControl::Press(Vec2 where) {
  if (!IsInteractable()) return false;
  OnPress(where);
  return true;
}

}  // namespace engine
