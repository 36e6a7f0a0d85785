#pragma once

#include "engine/Handle.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiInputRouter.h"

namespace engine {
class RectTransform;
}

// A vertical scroll bar: a slider whose value follows the pointer's height, 0 at the top and 1
// at the bottom. It moves through the same input path as every slider (a press sets the value at
// once, a drag follows the pointer and pins at either end).
class ShopScrollBar : public engine::Slider {
 protected:
  void OnPress(engine::Vec2 where) override;
};

// The window onto the shop's list. Its object's rectangle is the visible area; `content` (the
// shop's "Content", anchored to the top, as tall as the shop sized it) slides up inside it as
// the bar's value goes from 0 to 1. When the list fits, the bar is hidden and the list rests at
// the top: three entries of 300 in a window of 1080 never scroll, five (1500) scroll by 420.
//
// The UI router scrolls it too (it is a ScrollArea): a wheel notch over the list moves it by
// wheelStep (150, half an entry), and an entry pressed and dragged past the router's threshold
// drags the list instead of buying. Every way in goes through the bar's value, so all of them
// clamp alike: the list never moves above its top or past its last entry.
//
// The renderer does not clip: the panel's covers above and below the window are drawn after
// it, hide what is scrolled past its edges and take the presses there.
class ShopScrollView : public engine::ScrollArea {
 public:
  // Scene-set.
  engine::Handle<engine::RectTransform> content;
  engine::Handle<ShopScrollBar> scrollBar;
  // The bar's thumb, a child of the bar's object: its height shows the visible share.
  engine::Handle<engine::RectTransform> thumb;
  static constexpr float kMinThumb = 90.0f;
  // A list at most this much taller than the window counts as fitting (rounding, not content).
  static constexpr float kFitSlack = 0.5f;

  // How far the list is moved up, in canvas pixels.
  float Offset() const { return offset_; }
  // How far it can move: the list's height beyond the window's, 0 when it fits.
  float Overflow() const;
  // Scrolls by `pixels` (positive: down the list), clamped at both ends.
  void ScrollBy(float pixels) override;
  // Whether the entries overflow the window (the bar is shown).
  bool Scrolls() const override;

  void Started() override;
  void EveryFrame() override;

 private:
  void Apply();
  float offset_ = 0.0f;
};
