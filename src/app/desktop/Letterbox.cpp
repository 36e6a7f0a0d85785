/*
 * Fits the largest centred 9:16 view into the renderer's output and converts pointer positions
 * into it. Update stores the sizes and the view, and has to run again whenever either size
 * changes. Both window-to-screen conversions go through Unclamped and differ only in how they
 * treat a point outside the view.
 */
#include "app/desktop/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace desktop {

void Letterbox::Update(int windowWidth, int windowHeight, int outputWidth, int outputHeight) {
  windowWidth_ = std::max(windowWidth, 1);
  windowHeight_ = std::max(windowHeight, 1);
  outputWidth_ = std::max(outputWidth, 1);
  outputHeight_ = std::max(outputHeight, 1);
  const long w = outputWidth_;
  const long h = outputHeight_;
  // Cross-multiplied to compare w/h with 9/16 in whole numbers: 1000 x 1000 gives 16000 >= 9000,
  // so the height stays and the width, 562.5, rounds to 563.
  if (w * kAspectHeight >= h * kAspectWidth) {  // wider than 9:16: bars left and right
    view_.height = static_cast<int>(h);
    view_.width = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(h) * kAspectWidth / kAspectHeight)));
  } else {  // taller: bars above and below
    view_.width = static_cast<int>(w);
    view_.height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(w) * kAspectHeight / kAspectWidth)));
  }
  // An odd remainder goes to the right or bottom bar: 437 spare pixels split into 218 and 219.
  view_.x = static_cast<int>((w - view_.width) / 2);
  view_.y = static_cast<int>((h - view_.height) / 2);
}

engine::Vec2 Letterbox::Unclamped(engine::Vec2 p) const {
  const float sx = static_cast<float>(outputWidth_) / static_cast<float>(windowWidth_);
  const float sy = static_cast<float>(outputHeight_) / static_cast<float>(windowHeight_);
  const float ox = p.x * sx - static_cast<float>(view_.x);
  const float oy = p.y * sy - static_cast<float>(view_.y);
  // Flips y: with an output of 1080 x 1920, the point (270, 240) of a 540 x 960 window becomes
  // (540, 1920 - 480), that is (540, 1440).
  return {ox, static_cast<float>(view_.height) - oy};
}

bool Letterbox::WindowToScreen(engine::Vec2 windowPoint, engine::Vec2& out) const {
  const engine::Vec2 s = Unclamped(windowPoint);
  if (s.x < 0.0f || s.y < 0.0f || s.x > static_cast<float>(view_.width) ||
      s.y > static_cast<float>(view_.height))
    return false;
  out = s;
  return true;
}

engine::Vec2 Letterbox::WindowToScreenClamped(engine::Vec2 windowPoint) const {
  const engine::Vec2 s = Unclamped(windowPoint);
  return {std::clamp(s.x, 0.0f, static_cast<float>(view_.width)),
          std::clamp(s.y, 0.0f, static_cast<float>(view_.height))};
}

engine::Vec2 Letterbox::NormalizedToWindow(engine::Vec2 f) const {
  return {f.x * static_cast<float>(windowWidth_), f.y * static_cast<float>(windowHeight_)};
}

}  // namespace desktop
