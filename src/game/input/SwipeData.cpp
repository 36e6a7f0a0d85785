/*
 * Formats a swipe as text, omitting Time and Continued.
 */
#include "game/input/SwipeData.h"

#include "game/input/VectorText.h"

std::string SwipeData::ToString() const {
  // Without the ::, this member would hide the global ToString.
  return std::string("Direction: ") + ::ToString(Direction) + "; ID: " + std::to_string(FingerId) +
         "; Start: " + VectorText(StartPosition) + "; End: " + VectorText(EndPosition);
}
