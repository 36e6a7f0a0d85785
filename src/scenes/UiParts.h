#pragma once

// The pieces every scene's screens are built from: placing an element on its canvas, labels,
// pictures, buttons with an icon, and shields. Canvas pixels of the 1080 x 1920 reference; y up,
// (0, 0) at the centre for the default anchors.
#include <string>

#include "engine/Color.h"
#include "engine/Vec2.h"
#include "engine/ui/Text.h"

namespace engine {
class World;
class SceneObject;
class Button;
class RectTransform;
}  // namespace engine

namespace scenes::ui {

inline constexpr engine::Color kInk = engine::Color::Hex(0x2a1b4d);  // dark text on light art
inline constexpr engine::Color kGold = engine::Color::Hex(0xFFD23F);
inline constexpr engine::Color kCream = engine::Color::Hex(0xFFF6E8);
inline constexpr engine::Color kLilac = engine::Color::Hex(0xd8ccff);
inline constexpr engine::Color kDim{0.04f, 0.02f, 0.10f, 0.78f};

engine::RectTransform* Place(engine::SceneObject* obj, engine::Vec2 position, engine::Vec2 size,
                             engine::Vec2 anchor = {0.5f, 0.5f});
// Fills the parent's rectangle.
void Stretch(engine::SceneObject* obj);
engine::Text* Label(engine::World& world, engine::SceneObject* parent, const std::string& name,
                    const std::string& text, engine::Vec2 position, engine::Vec2 size, int fontSize,
                    engine::Color color,
                    engine::TextAlignment alignment = engine::TextAlignment::Center);
engine::SceneObject* Picture(engine::World& world, engine::SceneObject* parent,
                             const std::string& name, const std::string& sprite,
                             engine::Vec2 position, engine::Vec2 size);
// The least a button's side takes on a touch-only screen (OptionsScreen::forFingers): 44 CSS
// pixels on a 360 x 640 phone, whose 640 CSS pixels show the canvas's 1920.
inline constexpr float kFingerButtonPixels = 132.0f;
// A button: its picture, an optional icon (on the left of a label, or alone) and a label; on a
// touch-only screen at least kFingerButtonPixels each way.
engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent,
                           const std::string& name, const std::string& sprite,
                           engine::Vec2 position, engine::Vec2 size, const std::string& label,
                           const std::string& icon = "", int fontSize = 64);
// A control that takes presses and does nothing, drawn as its picture is set (not greyed).
engine::Button* Shielding(engine::SceneObject* obj);
// A full-screen shield, the first child of a panel's canvas: a press that misses the panel's
// buttons stops there instead of reaching a panel behind it.
void Shield(engine::World& world, engine::SceneObject* parent);
// A full-screen dim backdrop over what lies behind a panel.
engine::SceneObject* Dim(engine::World& world, engine::SceneObject* parent,
                         const std::string& name);

}  // namespace scenes::ui
