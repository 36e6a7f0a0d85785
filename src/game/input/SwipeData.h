#pragma once

#include <cstdint>
#include <string>

#include "common/Enums.h"
#include "engine/Vec2.h"

// A recognised swipe. Note the roles, which every listener relies on: StartPosition is where
// the stroke has ARRIVED (the finger's latest point when the swipe was recognised; the
// cleaning area judges the swipe there, the trail draws its thin end there), EndPosition is
// where it CAME FROM (the touch-down point, or where the previous swipe of the same touch was
// recognised; the trail's thick end). Both in screen pixels, x right, y up.
struct SwipeData {
  engine::Vec2 StartPosition;
  engine::Vec2 EndPosition;
  // SWIPE_UP, SWIPE_DOWN, SWIPE_RIGHT or SWIPE_LEFT.
  InputType Direction = InputType::NONE;
  // The finger slot, 0 to 4; keyboard swipes use slot 1.
  int32_t FingerId = 0;
  // When the stroke passed the swipe distance (or the key went down), on the input clock
  // (engine/Input.h). The judge goes by this, not the frame.
  double Time = 0;
  // The stroke already gave a swipe in this direction: it may still clean an obstacle that
  // wants it, but finding none is no miss (one stroke, one judgement per direction).
  bool Continued = false;

  // "Direction: SWIPE_UP; ID: 1; Start: (540.0, 990.0); End: (540.0, 960.0)", vectors
  // written as in TouchData::ToString.
  std::string ToString() const;
};
