#include "platform/sound/SpscRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using platform::sound::SpscRing;

namespace {

TEST(SpscRingTest, CapacityRoundsUpToAPowerOfTwoOfAtLeastTwo) {
  struct Case {
    size_t asked, made;
  };
  for (const Case c :
       {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{512, 512}, Case{513, 1024}}) {
    EXPECT_EQ(SpscRing<int>(c.asked).capacity(), c.made) << c.asked;
  }
}

// Empty refuses a pop, full refuses (and counts) a push and keeps what it holds.
TEST(SpscRingTest, FullDropsTheNewestAndEmptyGivesNothing) {
  SpscRing<int> ring(4);
  int out = -1;
  EXPECT_FALSE(ring.Pop(out));
  EXPECT_EQ(ring.Front(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(i));
  EXPECT_FALSE(ring.Push(99));
  EXPECT_FALSE(ring.Push(100));
  EXPECT_EQ(ring.dropped(), 2u);
  EXPECT_EQ(ring.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(ring.Front(), nullptr);
    EXPECT_EQ(*ring.Front(), i);
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out, i);
  }
  EXPECT_FALSE(ring.Pop(out));
  EXPECT_EQ(ring.size(), 0u);
}

// Many times round a small ring, at every fill level: order kept, room exactly the capacity.
TEST(SpscRingTest, WrapsAroundKeepingOrder) {
  SpscRing<int64_t> ring(4);
  int64_t next = 0, expect = 0, out = 0;
  for (int round = 0; round < 50; ++round) {
    const int fill = 1 + round % 4;
    for (int i = 0; i < fill; ++i) ASSERT_TRUE(ring.Push(next++));
    if (fill == 4) {
      EXPECT_FALSE(ring.Push(-1));
    }
    while (ring.Pop(out)) EXPECT_EQ(out, expect++);
  }
  EXPECT_EQ(expect, next);
  EXPECT_GT(next, 100);  // the counters went round the 4 slots more than 25 times
}

TEST(SpscRingTest, ClearForgetsWhatIsQueuedAndTheRingGoesOn) {
  SpscRing<int> ring(2);
  ring.Push(1);
  ring.Push(2);
  ring.Clear();
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_TRUE(ring.Push(3));
  int out = 0;
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_EQ(out, 3);
}

// One producer thread and one consumer thread: every item arrives once, in order, whole.
TEST(SpscRingTest, TwoThreadsPassEveryItemInOrder) {
  struct Item {
    uint64_t n = 0, check = 0;
  };
  SpscRing<Item> ring(8);
  constexpr uint64_t kItems = 200000;
  std::thread producer([&] {
    for (uint64_t n = 0; n < kItems;)
      if (ring.Push({n, ~n})) ++n;
  });
  uint64_t expect = 0;
  Item item;
  while (expect < kItems) {
    if (!ring.Pop(item)) continue;
    ASSERT_EQ(item.n, expect);
    ASSERT_EQ(item.check, ~expect);
    ++expect;
  }
  producer.join();
  EXPECT_FALSE(ring.Pop(item));
}

}  // namespace
