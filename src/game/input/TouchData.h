#pragma once

#include <cstdint>
#include <string>

#include "engine/Vec2.h"

// A tap or a hold, as the tap and hold detector raises it: which finger, and where.
// Small and copied by value into every event.
struct TouchData {
  // The platform's finger index of the touch; the detector only raises slots 0 to 4.
  int32_t FingerId = 0;
  // Screen pixels, x to the right, y up (the touch input's own convention).
  engine::Vec2 Position;
  // When the gesture happened, on the input clock (engine/Input.h): a tap at its lift, a hold
  // at the instant its still time passed the hold time. The judge goes by this, not the frame.
  double Time = 0;

  // "ID: 2; Position: (540.0, 960.5)": x and y with one decimal each, halves rounded away
  // from zero (0.25 -> "0.3").
  std::string ToString() const;
};
