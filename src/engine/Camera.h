#pragma once

#include <string_view>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Vec2.h"

namespace engine {

// An orthographic camera looking down at the world plane from its object's position.
//
// Screen pixels: x to the right, y up, origin at the bottom-left corner of the game's viewport
// (the same convention as touches). The screen size is the viewport's size in pixels,
// process-wide: the desktop front end sets it from its letterboxed viewport and maps window
// pixels into it before reporting touches; tests set it as they need. It starts as 1080 x 1920
// (portrait).
//
// Worked numbers: orthographicSize 5 on a 1080 x 1920 screen shows 10 world units of height and
// 5.625 of width; the centre pixel (540, 960) is the camera's position and the top-left pixel
// (0, 1920) is the camera's position + (-2.8125, +5).
class Camera : public Component {
 public:
  static constexpr std::string_view kMainCameraTag = "MainCamera";
  static constexpr float kDefaultScreenWidth = 1080.0f;
  static constexpr float kDefaultScreenHeight = 1920.0f;

  // Half the visible height, in world units.
  float orthographicSize = 5.0f;
  Color backgroundColor = Color::Hex(0x202830);

  // The main camera: the most recently activated camera that is active and enabled and whose
  // object is tagged "MainCamera"; when no such camera exists, the most recently activated
  // active camera of any tag; nullptr when there is none. The engine keeps weak handles, so a
  // destroyed camera is never returned.
  static Camera* main();

  static void SetScreenSize(float width, float height);
  static Vec2 screenSize();
  // Back to 1080 x 1920 (test set-up).
  static void ResetScreenSize();

  float aspect() const;
  float halfWidth() const { return orthographicSize * aspect(); }
  float halfHeight() const { return orthographicSize; }

  // A screen point at depth 0 to the world plane, and back.
  Vec2 ScreenToWorld(Vec2 pixels) const;
  Vec2 WorldToScreen(Vec2 world) const;
  // World units per screen pixel (the same on both axes).
  float worldUnitsPerPixel() const;

  void Activated() override;
  void Deactivated() override;
};

}  // namespace engine
