/*
 * Builds the common interface pieces out of scene objects and components. Each helper that creates
 * an object first gives it a rectangle through Place or Stretch, then adds what it draws or what
 * takes presses. MakeButton nests Picture and Label as children of the button, and Shield joins
 * Stretch with Shielding. Nothing is kept here between calls.
 */
#include "scenes/UiParts.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/screens/OptionsScreen.h"

namespace scenes::ui {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;

engine::RectTransform* Place(SceneObject* obj, Vec2 position, Vec2 size, Vec2 anchor) {
  auto* rect = obj->AddComponent<engine::RectTransform>();
  // Both anchors sit on one point, so sizeDelta is the element's full size and the position is an
  // offset from that point.
  rect->anchorMin = rect->anchorMax = anchor;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return rect;
}

void Stretch(SceneObject* obj) {
  auto* rect = obj->AddComponent<engine::RectTransform>();
  // With the anchors on opposite corners, sizeDelta is the difference from the parent's size, and
  // zero means an exact fit.
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 1.0f};
  rect->sizeDelta = {0.0f, 0.0f};
}

engine::Text* Label(engine::World& world, SceneObject* parent, const std::string& name,
                    const std::string& text, Vec2 position, Vec2 size, int fontSize, Color color,
                    TextAlignment alignment) {
  SceneObject* obj = world.CreateObject(name, parent);
  Place(obj, position, size);
  auto* t = obj->AddComponent<engine::Text>(text);
  t->fontSize = fontSize;
  t->bold = true;
  t->color = color;
  t->alignment = alignment;
  return t;
}

SceneObject* Picture(engine::World& world, SceneObject* parent, const std::string& name,
                     const std::string& sprite, Vec2 position, Vec2 size) {
  SceneObject* obj = world.CreateObject(name, parent);
  Place(obj, position, size);
  obj->AddComponent<engine::Image>(sprite)->preserveAspect = true;
  return obj;
}

engine::Button* MakeButton(engine::World& world, SceneObject* parent, const std::string& name,
                           const std::string& sprite, Vec2 position, Vec2 size,
                           const std::string& label, const std::string& icon, int fontSize) {
  // On a touch-only screen no button is under a finger's 44 CSS pixels.
  if (OptionsScreen::forFingers)
    size = {std::max(size.x, kFingerButtonPixels), std::max(size.y, kFingerButtonPixels)};
  SceneObject* obj = world.CreateObject(name, parent);
  Place(obj, position, size);
  obj->AddComponent<engine::Image>(sprite);
  auto* button = obj->AddComponent<engine::Button>();
  float textX = 0.0f;
  if (!icon.empty()) {
    // `size` may have been raised above, so icon and label follow the enlarged button. For 600 x
    // 200 with a label, the icon is 124 wide and centred at -300 + 62 + 36 = -202, its left edge
    // 36 pixels inside the button. The label's centre then moves right by 62.
    const float iconSize = size.y * 0.62f;
    const float iconX = label.empty() ? 0.0f : -size.x * 0.5f + iconSize * 0.5f + 36.0f;
    Picture(world, obj, name + " Icon", icon, {iconX, 5.0f}, {iconSize, iconSize});
    textX = iconSize * 0.5f;
  }
  if (!label.empty())
    Label(world, obj, name + " Label", label, {textX, 5.0f}, {size.x - 40.0f, size.y}, fontSize,
          kInk);
  return button;
}

engine::Button* Shielding(SceneObject* obj) {
  auto* shield = obj->AddComponent<engine::Button>();
  // A button that is not interactable takes its disabledColor, and white leaves the picture's own
  // colours.
  shield->interactable = false;
  shield->colors.disabledColor = Color::White();
  return shield;
}

void Shield(engine::World& world, SceneObject* parent) {
  // Call this before adding the panel's other children, since nothing here reorders them. It has
  // no Image, so it is invisible.
  SceneObject* shield = world.CreateObject("Shield", parent);
  Stretch(shield);
  Shielding(shield);
}

SceneObject* Dim(engine::World& world, SceneObject* parent, const std::string& name) {
  // The result has no Button; pass it to Shielding if it should take presses too.
  SceneObject* dim = world.CreateObject(name, parent);
  Stretch(dim);
  dim->AddComponent<engine::Image>("", kDim);
  return dim;
}

}  // namespace scenes::ui
