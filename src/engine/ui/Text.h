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
//
// A label keeps inside its rectangle: when it does not fit at fontSize it shrinks, then breaks
// at spaces, but never below MinFontSize() (the window's drawing does this for every text).
class Text : public Component {
 public:
  Text() = default;
  explicit Text(std::string text_) : text(std::move(text_)) {}

  std::string text;
  // In canvas pixels.
  int fontSize = 36;
  // The smallest size it may shrink to, in canvas pixels; 0: kMinShare of fontSize.
  int minFontSize = 0;
  static constexpr float kMinShare = 0.6f;
  int MinFontSize() const {
    const int own =
        minFontSize > 0 ? minFontSize : static_cast<int>(static_cast<float>(fontSize) * kMinShare);
    return own < 1 ? 1 : (own > fontSize ? fontSize : own);
  }
  bool bold = false;
  Color color = Color::White();
  TextAlignment alignment = TextAlignment::Center;
};

}  // namespace engine
