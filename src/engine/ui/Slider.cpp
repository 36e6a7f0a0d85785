/*
 * Keeps a number within a range and reports changes. Presses and normalised values pass through
 * SetValue, which constrains first and compares afterwards, so a request that lands on the stored
 * value raises nothing.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Constrain(float v) const {
  // NaN compares unequal to itself, so a stored one would make SetValue notify on every call.
  if (std::isnan(v)) v = min_;
  // The ends may be given in reverse, but std::clamp needs them ordered.
  const float lo = std::min(min_, max_);
  const float hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_) {
    v = std::round(v);
    // A range without a whole number inside (0.2..0.8) keeps the rounded value in range.
    if (v < lo) v = std::ceil(lo) <= hi ? std::ceil(lo) : lo;
    // In 0.2..1.7, 1.6 rounds to 2 and falls back to 1.
    if (v > hi) v = std::floor(hi) >= lo ? std::floor(hi) : hi;
  }
  return v;
}

void Slider::SetValue(float v) {
  const float next = Constrain(v);
  if (next == value_) return;
  value_ = next;
  onValueChanged.Raise(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Constrain(v);
}

void Slider::SetMinValue(float v) {
  SetRange(v, max_);
}
void Slider::SetMaxValue(float v) {
  SetRange(min_, v);
}

void Slider::SetRange(float minV, float maxV) {
  min_ = minV;
  max_ = maxV;
  SetValue(value_);
}

void Slider::SetWholeNumbers(bool whole) {
  whole_ = whole;
  SetValue(value_);
}

float Slider::normalizedValue() const {
  const float span = max_ - min_;
  if (span == 0.0f) return 0.0f;
  return std::clamp((value_ - min_) / span, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
  if (std::isnan(n)) return;
  n = std::clamp(n, 0.0f, 1.0f);
  SetValue(min_ + (max_ - min_) * n);
}

void Slider::OnPress(Vec2 where) {
  SetNormalizedValue(where.x);
}

}  // namespace engine
