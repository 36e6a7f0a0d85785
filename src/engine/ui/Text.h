#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {

enum class TextAlignment {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight,
};

// A line (or lines, split at '\n') of UI text laid out in its object's RectTransform.
class Text : public Component {
 public:
  Text() = default;
  explicit Text(std::string text_) : text(std::move(text_)) {}

  std::string text;
  // In canvas pixels.
  int fontSize = 36;
  bool bold = false;
  Color color = Color::White();
  TextAlignment alignment = TextAlignment::Center;
};

}  // namespace engine
