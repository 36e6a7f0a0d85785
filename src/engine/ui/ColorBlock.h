#pragma once

#include "engine/Color.h"

namespace engine {

// The tints of a control in each of its looks. The front end multiplies the control's image
// colour by the look's tint times colorMultiplier (clamped to 1), so a multiplier of 1 leaves
// the tints as set, and 2 brightens a 0.5 grey to white.
struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
  // Seconds a tint change takes; the front end may blend or switch at once.
  float fadeDuration = 0.1f;

  constexpr bool operator==(const ColorBlock&) const = default;
};

}  // namespace engine
