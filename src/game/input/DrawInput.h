#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"

namespace engine {
class LineRenderer;
}

// Shows where the last gestures were recognised: the child "TapRenderer" jumps to the last tap,
// "HoldRenderer" to the last hold, and the two-point line of "SwipeRenderer" traces the last
// swipe from its StartPosition (0.1 world units wide, where it was recognised) to its
// EndPosition (0.2 wide, where it came from). Positions are converted from screen pixels by the
// main camera. Each trail shows at once and fades out over kFadeSeconds of real time (a marker
// left on screen until the next gesture read as a debugging overlay); before its first
// gesture a trail is not shown at all.
class DrawInput : public engine::Component {
 public:
  // The children, found when it starts.
  engine::ObjectHandle tap;
  engine::ObjectHandle hold;
  engine::Handle<engine::LineRenderer> swipe;

  static constexpr float kFadeSeconds = 0.4f;

  void Started() override;
  void EveryFrame() override;
  void Destroyed() override;

  void TouchNHoldDetector_OnTap(const TouchData& data);
  void TouchNHoldDetector_OnHold(const TouchData& data);
  void SwipeDetector_OnSwipe(const SwipeData& data);

 private:
  // Depth of every marker and line point. Our transforms are flat (drawing order comes from
  // sorting orders), so this depth is kept for the record and never applied.
  static constexpr float OffSetZ = 20.0f;

  // Screen pixels to a world point through the main camera; false (and a log line naming the
  // fix) when the scene has no camera.
  bool ToWorld(engine::Vec2 pixels, engine::Vec2& world) const;

  // One trail's fade: its age since its gesture (kFadeSeconds or more: gone) and the alpha it
  // shows at age 0 (the scene's).
  struct Fade {
    float age = kFadeSeconds;
    float alpha = 1.0f;
  };
  void Show(int trail);
  void Apply(int trail);
  static constexpr int kTap = 0, kHold = 1, kSwipe = 2;
  Fade fades_[3];
};
