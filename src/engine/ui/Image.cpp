/*
 * Brings the fill share into 0..1, leaving the stored field unchanged.
 */
#include "engine/ui/Image.h"

#include <algorithm>

namespace engine {

float Image::clampedFillAmount() const {
  if (!(fillAmount > 0.0f)) return 0.0f;  // also NaN
  return std::min(fillAmount, 1.0f);
}

}  // namespace engine
