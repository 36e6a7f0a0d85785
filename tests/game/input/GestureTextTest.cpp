/*
 * Pins the exact text that TouchData and SwipeData print, down to punctuation and the single
 * decimal.
 */
#include <gtest/gtest.h>

#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"

namespace {

TEST(GestureText, TouchDataPrintsItsFingerAndPositionWithOneDecimal) {
  EXPECT_EQ((TouchData{2, {540.0f, 960.5f}}.ToString()), "ID: 2; Position: (540.0, 960.5)");
  // Halves of the exact value round away from zero; 0.05f is a little above 0.05.
  EXPECT_EQ((TouchData{0, {0.25f, -0.25f}}.ToString()), "ID: 0; Position: (0.3, -0.3)");
  EXPECT_EQ((TouchData{4, {0.05f, 12.34f}}.ToString()), "ID: 4; Position: (0.1, 12.3)");
  // -0.04 rounds to zero but keeps its sign, and 1919.96 carries into the whole part.
  EXPECT_EQ((TouchData{1, {-0.04f, 1919.96f}}.ToString()), "ID: 1; Position: (-0.0, 1920.0)");
}

TEST(GestureText, SwipeDataPrintsDirectionFingerAndBothEnds) {
  SwipeData s;
  // The start is 30 pixels above the end because a swipe starts where it was recognised.
  s.StartPosition = {540, 990};
  s.EndPosition = {540, 960};
  s.Direction = InputType::SWIPE_UP;
  s.FingerId = 1;
  EXPECT_EQ(s.ToString(), "Direction: SWIPE_UP; ID: 1; Start: (540.0, 990.0); End: (540.0, 960.0)");
}

}  // namespace
