/*
 * Checks the item flag helpers against fixed numbers, with Item1 to Item9 on bits 0 to 8. The
 * cases go past the named items to negative and unnamed masks, since FromInt keeps such values
 * unchanged.
 */
#include "game/state/ItemFlagsHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using F = ItemFlags;
using H = ItemFlagsHelper;

TEST(ItemFlagsHelperTest, EveryNamedItemIsOneBitWithItsIndexAndNextIsTheFollowingItem) {
  const F items[] = {F::Item1, F::Item2, F::Item3, F::Item4, F::Item5,
                     F::Item6, F::Item7, F::Item8, F::Item9};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(H::ToInt(items[i]), 1 << i);
    EXPECT_EQ(H::ToIndex(items[i]), i);
    if (i < 8) {
      EXPECT_EQ(H::Next(items[i]), items[i + 1]);
    }
  }
  // Next does not stop at the last named item: 256 becomes 512, while None stays zero.
  EXPECT_EQ(H::ToInt(H::Next(F::Item9)), 512);
  EXPECT_EQ(H::Next(F::None), F::None);
}

TEST(ItemFlagsHelperTest, ToIndexIsTheHighestSetBitWithTheArithmeticSmear) {
  EXPECT_EQ(H::ToIndex(F::None), -1);
  EXPECT_EQ(H::ToIndex(F::Item2 | F::Item5), 4);
  // In two's complement -5 is 0xFFFFFFFB, so its highest set bit is the sign bit, 31.
  EXPECT_EQ(H::ToIndex(H::FromInt(-5)), 31);
  EXPECT_EQ(H::ToIndex(H::FromInt(1 << 30)), 30);
}

TEST(ItemFlagsHelperTest, NumBitsSetCountsThe32BitPattern) {
  const std::pair<int, int> cases[] = {
      {0, 0}, {511, 9}, {-1, 32}, {INT32_MIN, 1}, {0x55555555, 16}};
  for (const auto& [x, n] : cases) EXPECT_EQ(H::NumBitsSet(x), n) << x;
}

TEST(ItemFlagsHelperTest, SetMembershipAddAndRemove) {
  EXPECT_TRUE(H::IsSet(F::Item1 | F::Item3, F::Item3));
  EXPECT_FALSE(H::IsSet(F::Item1 | F::Item3, F::Item2));
  // One shared bit is enough: Item2 matches although Item4 is absent. None shares no bit even with
  // -1.
  EXPECT_TRUE(H::IsSet(F::Item1 | F::Item2, F::Item2 | F::Item4));
  for (int flags : {0, 1, 511, -1}) EXPECT_FALSE(H::IsSet(H::FromInt(flags), F::None)) << flags;

  EXPECT_EQ(H::Set(F::Item1, F::Item4), F::Item1 | F::Item4);
  EXPECT_EQ(H::Unset(F::Item1 | F::Item4, F::Item1), F::Item4);
  // Removing an absent item must change nothing; a plain XOR would give 8 ^ 1 = 9.
  EXPECT_EQ(H::Unset(F::Item4, F::Item1), F::Item4);
  for (int x : {0, 1, 3, 512, -5, INT32_MIN, INT32_MAX}) EXPECT_EQ(H::ToInt(H::FromInt(x)), x);
}

TEST(ItemFlagsHelperTest, TheLoggedTextIsTheMemberNamesOrTheNumberWhenABitHasNoName) {
  EXPECT_EQ(ToString(F::None), "None");
  EXPECT_EQ(ToString(F::Item1), "Item1");
  EXPECT_EQ(ToString(F::Item1 | F::Item3), "Item1, Item3");
  EXPECT_EQ(ToString(H::FromInt(511)),
            "Item1, Item2, Item3, Item4, Item5, Item6, Item7, Item8, Item9");
  EXPECT_EQ(ToString(H::FromInt(512)), "512");
  // 513 is 512 + 1: one unnamed bit turns the whole text into a number, so Item1 is not listed.
  EXPECT_EQ(ToString(H::FromInt(513)), "513");
  EXPECT_EQ(ToString(H::FromInt(-5)), "-5");
}

}  // namespace
