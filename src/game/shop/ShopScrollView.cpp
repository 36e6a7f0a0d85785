/*
 * Slides the shop's list inside its window and draws the bar's thumb to match. The bar's
 * normalized value is the one source of position: ScrollBy and OnPress change it, and Apply
 * derives the list offset and the thumb from it.
 */
#include "game/shop/ShopScrollView.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

void ShopScrollBar::OnPress(engine::Vec2 where) {
  // `where.y` grows upwards while the value grows downwards: a press three quarters of the way up
  // gives 0.25.
  SetNormalizedValue(1.0f - where.y);
}

float ShopScrollView::Overflow() const {
  const auto* window = object().GetComponent<engine::RectTransform>();
  const engine::RectTransform* list = content.get();
  if (!window || !list) return 0.0f;
  return std::max(0.0f, list->size().y - window->size().y);
}

bool ShopScrollView::Scrolls() const {
  return Overflow() > kFitSlack;
}

void ShopScrollView::ScrollBy(float pixels) {
  const float overflow = Overflow();
  // Turns pixels into a share of the overflow: 150 pixels of 420 add about 0.36. The overflow test
  // also prevents a division by zero.
  if (engine::Slider* bar = scrollBar.get(); bar && overflow > 0.0f)
    bar->SetNormalizedValue(bar->normalizedValue() + pixels / overflow);
  Apply();
}

void ShopScrollView::Started() {
  Apply();
}

// Repeated each frame because a drag on the bar changes only its value, and the shop may resize
// the list at any time.
void ShopScrollView::EveryFrame() {
  Apply();
}

void ShopScrollView::Apply() {
  engine::RectTransform* list = content.get();
  if (!list) return;
  const float overflow = Overflow();
  ShopScrollBar* bar = scrollBar.get();
  const bool scrolls = overflow > kFitSlack;
  if (bar && bar->object().activeSelf() != scrolls) bar->object().SetActive(scrolls);
  offset_ = scrolls && bar ? bar->normalizedValue() * overflow : 0.0f;
  list->anchoredPosition.y = offset_;

  engine::RectTransform* knob = thumb.get();
  const auto* track = bar ? bar->object().GetComponent<engine::RectTransform>() : nullptr;
  if (!scrolls || !knob || !track) return;
  // The thumb is the visible share of the track: a window of 1080 on a list of 1500 is 72 %.
  const float trackHeight = track->size().y;
  const float visible = trackHeight * (1.0f - overflow / list->size().y);
  // The lower bound is itself capped at the track's height, since std::clamp needs low <= high: a
  // track of 60 gets a thumb of 60, not 90.
  const float h = std::clamp(visible, std::min(kMinThumb, trackHeight), trackHeight);
  knob->anchorMin = {0.5f, 1.0f};
  knob->anchorMax = {0.5f, 1.0f};
  knob->pivot = {0.5f, 1.0f};
  knob->sizeDelta.y = h;
  // Anchored at the track's top, the thumb travels only the free part: with a track of 1000, a
  // thumb of 720 and a value of 0.5, it sits 140 below the top.
  knob->anchoredPosition = {0.0f, -(trackHeight - h) * bar->normalizedValue()};
}
