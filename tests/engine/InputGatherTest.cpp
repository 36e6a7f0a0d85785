#include <gtest/gtest.h>

#include "engine/Input.h"

using engine::Input;
using engine::Key;

// A gather hands over only what arrived since the last one: keys, the key's name and typed text
// belong to exactly one frame, and a shorter name or text after a longer one shows none of the
// longer one's bytes.
TEST(InputGather, KeysNamesAndTextLastOneFrame) {
  Input input;
  input.KeyPressed(Key::W);
  input.KeyNamed("Left Shift");
  input.TextTyped("hello");
  input.GatherFrame();
  EXPECT_TRUE(input.anyKeyDown());
  EXPECT_TRUE(input.GetKeyDown(Key::W));
  EXPECT_EQ(input.keyNameDown(), "Left Shift");
  EXPECT_EQ(input.textTyped(), "hello");

  input.GatherFrame();
  EXPECT_FALSE(input.anyKeyDown());
  EXPECT_EQ(input.keyNameDown(), "");
  EXPECT_EQ(input.textTyped(), "");

  input.KeyNamed("Q");
  input.TextTyped("ab");
  input.GatherFrame();
  EXPECT_FALSE(input.anyKeyDown());  // a name outside Key's is no Key
  EXPECT_EQ(input.keyNameDown(), "Q");
  EXPECT_EQ(input.textTyped(), "ab");
}

// Every event keeps the time its producer gave it: the touches carry their latest event's time
// and their down time, keys their press, and the frame lists its events in arrival order. Times
// outside the frame are pulled into it, an unstamped event takes the frame's time, and a tap
// shorter than a frame still shows its own lift time in the frame after.
TEST(InputGather, EventsKeepTheirOwnTimesWithinTheirFrame) {
  Input input;
  input.GatherFrame(1.0);
  input.PointerDown(0, {10, 10}, 1.004);
  input.PointerMove(0, {10, 40}, 1.009);
  input.PointerMove(0, {10, 40}, 1.010);  // not a move: same place, not listed
  input.KeyPressed(Key::K, 1.012);
  input.KeyPressed(Key::K, 1.014);    // the frame's first press counts
  input.PointerDown(1, {5, 5}, 0.5);  // before the frame before: pulled in
  input.PointerDown(2, {7, 7});       // unstamped
  input.GatherFrame(1.016);
  ASSERT_EQ(input.touchCount(), 3);
  // Down and moved in one frame: Began where and when it went down, the move the next frame.
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
  EXPECT_FLOAT_EQ(input.GetTouch(0).position.y, 10.0f);
  EXPECT_DOUBLE_EQ(input.GetTouch(0).time, 1.004);
  EXPECT_DOUBLE_EQ(input.GetTouch(0).downTime, 1.004);
  EXPECT_DOUBLE_EQ(input.GetTouch(1).time, 1.0);
  EXPECT_DOUBLE_EQ(input.GetTouch(2).time, 1.016);
  EXPECT_DOUBLE_EQ(input.GetKeyTime(Key::K), 1.012);
  ASSERT_EQ(input.eventCount(), 6);
  EXPECT_EQ(input.GetEvent(0).kind, engine::InputEventKind::Down);
  EXPECT_EQ(input.GetEvent(1).kind, engine::InputEventKind::Move);
  EXPECT_DOUBLE_EQ(input.GetEvent(1).time, 1.009);
  EXPECT_EQ(input.GetEvent(2).kind, engine::InputEventKind::Key);
  EXPECT_EQ(input.GetEvent(2).key, Key::K);
  EXPECT_DOUBLE_EQ(input.GetEvent(4).time, 1.0);

  // Down and up inside one frame: Began now, Ended next frame with the lift's own time.
  input.GatherFrame(1.017);
  ASSERT_EQ(input.touchCount(), 3);
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Moved);
  EXPECT_FLOAT_EQ(input.GetTouch(0).position.y, 40.0f);
  EXPECT_DOUBLE_EQ(input.GetTouch(0).time, 1.009);
  EXPECT_EQ(input.eventCount(), 0);

  input.PointerUp(1, {5, 5}, 1.02);
  input.PointerUp(2, {7, 7}, 1.02);
  input.PointerUp(0, {10, 40}, 1.020);
  input.PointerDown(3, {1, 1}, 1.021);
  input.PointerUp(3, {1, 1}, 1.025);
  input.GatherFrame(1.032);
  input.GatherFrame(1.048);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
  EXPECT_DOUBLE_EQ(input.GetTouch(0).time, 1.025);
  EXPECT_DOUBLE_EQ(input.GetTouch(0).downTime, 1.021);
  EXPECT_EQ(input.eventCount(), 0);
  EXPECT_DOUBLE_EQ(input.GetKeyTime(Key::K), 1.048);  // not pressed: the frame's time
}
