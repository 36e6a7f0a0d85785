/*
 * Formats a tap or hold as text, omitting its Time.
 */
#include "game/input/TouchData.h"

#include "game/input/VectorText.h"

std::string TouchData::ToString() const {
  return "ID: " + std::to_string(FingerId) + "; Position: " + VectorText(Position);
}
