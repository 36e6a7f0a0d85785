#pragma once

// The few ways the house ads' overlay puts its pieces together: a rectangle placed on its parent,
// one stretched over it, a picture, a label, a press-taking shield and a push button. Shared by
// the ad service's shell (HouseAdService) and the trailer it plays (HouseAdTrailer).
#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/Vec2.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace platform::ads::overlay {

using engine::Color;
using engine::Vec2;

inline engine::RectTransform* Place(engine::SceneObject* obj, Vec2 pos, Vec2 size) {
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->anchoredPosition = pos;
  rect->sizeDelta = size;
  return rect;
}

inline engine::RectTransform* Stretch(engine::SceneObject* obj) {
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 1.0f};
  rect->sizeDelta = {0.0f, 0.0f};
  return rect;
}

inline engine::Image* Picture(engine::SceneObject* obj, const char* sprite, Color color) {
  auto* image = obj->AddComponent<engine::Image>();
  image->sprite = sprite;
  image->color = color;
  return image;
}

// A control that takes every press and does nothing: it keeps the game below from seeing
// touches during a video. Its disabled tint is white, so it does not dim its own picture.
inline void Shield(engine::SceneObject* obj) {
  auto* button = obj->AddComponent<engine::Button>();
  button->interactable = false;
  button->colors.disabledColor = Color::White();
}

inline engine::Text* Label(engine::SceneObject* obj, const char* text, int size, Color color,
                           engine::TextAlignment alignment = engine::TextAlignment::Center) {
  auto* label = obj->AddComponent<engine::Text>(text);
  label->fontSize = size;
  label->bold = true;
  label->color = color;
  label->alignment = alignment;
  return label;
}

inline engine::SceneObject* PushButton(engine::World& w, const char* name,
                                       engine::SceneObject* parent, Vec2 pos, Vec2 size,
                                       const char* sprite) {
  engine::SceneObject* obj = w.CreateObject(name, parent);
  Place(obj, pos, size);
  Picture(obj, sprite, Color::White());
  obj->AddComponent<engine::Button>();
  return obj;
}

}  // namespace platform::ads::overlay
