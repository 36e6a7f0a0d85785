#pragma once

#include "engine/Vec2.h"

namespace desktop {

// The game's 9:16 view inside a window of any shape: as large as fits, centred, with bars on
// the two other sides.
//
// Three spaces are involved:
//   window points   what mouse and touch events report (y down, origin top left)
//   output pixels   what the renderer draws into; the same as window points unless the
//                   window is high-DPI (then output = points x outputScale)
//   screen pixels   the game's: the view only, y up, origin at the view's bottom left, and as
//                   many as the view has output pixels (Camera::SetScreenSize takes them)
//
// Worked numbers: a 1280 x 720 window shows a 405 x 720 view at x 437 (bars 437 and 438 px
// wide); the window point (437, 0) is the screen pixel (0, 720), the top-left corner, and
// (842, 720) is (405, 0). A 540 x 1200 window shows 540 x 960 at y 120.
class Letterbox {
 public:
  static constexpr int kAspectWidth = 9;
  static constexpr int kAspectHeight = 16;

  struct View {
    int x = 0;  // output pixels from the left
    int y = 0;  // output pixels from the top
    int width = 1;
    int height = 1;
  };

  // Sizes of 0 (a minimised window) keep a 1 x 1 view, so nothing divides by zero.
  void Update(int windowWidth, int windowHeight, int outputWidth, int outputHeight);

  const View& view() const { return view_; }
  engine::Vec2 screenSize() const {
    return {static_cast<float>(view_.width), static_cast<float>(view_.height)};
  }
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }

  // A window point as a game screen pixel; false (and `out` untouched) when it lies on a bar.
  bool WindowToScreen(engine::Vec2 windowPoint, engine::Vec2& out) const;
  // The same, but a point on a bar is pulled to the nearest edge of the view: a drag that
  // leaves the view keeps reporting where it would be.
  engine::Vec2 WindowToScreenClamped(engine::Vec2 windowPoint) const;
  // Window points as fractions of the window (touch events), to window points.
  engine::Vec2 NormalizedToWindow(engine::Vec2 fraction) const;

 private:
  engine::Vec2 Unclamped(engine::Vec2 windowPoint) const;

  View view_;
  int windowWidth_ = 1;
  int windowHeight_ = 1;
  int outputWidth_ = 1;
  int outputHeight_ = 1;
};

}  // namespace desktop
