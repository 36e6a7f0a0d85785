#pragma once

#include "engine/ui/UiControl.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A value in [minValue, maxValue], shown as a bar filling its rectangle left to right.
// Every way of setting the value clamps it into the range and, with wholeNumbers, rounds it to
// the nearest integer (halves away from zero): range 0..100 takes 120 as 100 and, rounding,
// 49.5 as 50. onValueChanged runs only when the stored value actually changes.
class Slider : public UiControl {
 public:
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  // Changing the range or the rounding re-applies it to the value (and notifies if it moved).
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetRange(float minV, float maxV);
  bool wholeNumbers() const { return whole_; }
  void SetWholeNumbers(bool whole);

  // The value as a share of the range, 0..1 (0 when the range is empty).
  float normalizedValue() const;
  void SetNormalizedValue(float n);

 protected:
  // A press sets the value from its horizontal place: a press at 30% of the width of a 0..100
  // slider sets 30.
  void OnPress(Vec2 where) override;

 private:
  float Constrain(float v) const;

  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  bool whole_ = false;
};

}  // namespace engine
