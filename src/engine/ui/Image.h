#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {

// A UI picture filling its object's RectTransform.
class Image : public Component {
 public:
  Image() = default;
  explicit Image(std::string sprite_, Color color_ = Color::White())
      : sprite(std::move(sprite_)), color(color_) {}

  // Sprite id; empty draws a plain rectangle of `color`.
  std::string sprite;
  Color color = Color::White();
  // The drawn share, left to right, 0..1 (a value outside is clamped when drawn).
  float fillAmount = 1.0f;
  // Fit the sprite inside the rectangle keeping its proportions, instead of stretching it.
  bool preserveAspect = false;

  float clampedFillAmount() const;
};

}  // namespace engine
