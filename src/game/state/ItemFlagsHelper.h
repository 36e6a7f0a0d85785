#pragma once

#include <cstdint>

#include "game/state/ItemFlags.h"

// Pure conversions of the shop's flag set. The integer form is what the shop stores; the index
// form picks the selected skin's assets out of per-skin arrays (obstacle sprites, ground
// sprites, game-over pictures).
class ItemFlagsHelper {
 public:
  ItemFlagsHelper() = delete;

  // True when the two have at least one set bit in common; with None as `flag` always false.
  static bool IsSet(ItemFlags flags, ItemFlags flag);
  // `flags` with every bit of `flag` added.
  static ItemFlags Set(ItemFlags flags, ItemFlags flag);
  // `flags` with every bit of `flag` removed.
  static ItemFlags Unset(ItemFlags flags, ItemFlags flag);
  static int ToInt(ItemFlags flags);
  // Unchanged and unchecked.
  static ItemFlags FromInt(int toConvert);
  // The value shifted left by one bit: Item1 -> Item2 ... Item9 -> 512 (no name); None -> None.
  static ItemFlags Next(ItemFlags flag);
  // Zero-based index of the highest set bit: Item1 -> 0 ... Item9 -> 8, Item2 | Item5 -> 4,
  // None -> -1, and 31 for any value with the sign bit set (the arithmetic smear fills all 32
  // bits). Callers that index an array with it must check the range.
  static int ToIndex(ItemFlags flags);
  // Number of set bits in the 32-bit pattern of x: NumBitsSet(511) = 9, NumBitsSet(-1) = 32.
  static int NumBitsSet(int x);
};
