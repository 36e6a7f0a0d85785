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
