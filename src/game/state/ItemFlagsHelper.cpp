#include "game/state/ItemFlagsHelper.h"

bool ItemFlagsHelper::IsSet(ItemFlags flags, ItemFlags flag) {
  return (ToInt(flag) & ToInt(flags)) != 0;
}

ItemFlags ItemFlagsHelper::Set(ItemFlags flags, ItemFlags flag) {
  return flags | flag;
}

ItemFlags ItemFlagsHelper::Unset(ItemFlags flags, ItemFlags flag) {
  return flags & ~flag;
}

int ItemFlagsHelper::ToInt(ItemFlags flags) {
  return static_cast<int32_t>(flags);
}

ItemFlags ItemFlagsHelper::FromInt(int toConvert) {
  return static_cast<ItemFlags>(toConvert);
}

ItemFlags ItemFlagsHelper::Next(ItemFlags flag) {
  // Shift the bit pattern, not the signed value: Item31 and above wrap instead of overflowing.
  return FromInt(static_cast<int32_t>(static_cast<uint32_t>(ToInt(flag)) << 1));
}

int ItemFlagsHelper::ToIndex(ItemFlags flags) {
  // Smear the highest set bit down with arithmetic shifts (C++20 defines >> on a negative int as
  // arithmetic), then count: a single bit k becomes k + 1 ones.
  int32_t x = ToInt(flags);
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return NumBitsSet(x) - 1;
}

int ItemFlagsHelper::NumBitsSet(int x) {
  // Parallel bit count on the unsigned pattern: logical shifts and wrap-around arithmetic.
  uint32_t u = static_cast<uint32_t>(x);
  u = u - ((u >> 1) & 0x55555555u);
  u = ((u >> 2) & 0x33333333u) + (u & 0x33333333u);
  u = (u + (u >> 4)) & 0x0F0F0F0Fu;
  u = u + (u >> 8);
  u = u + (u >> 16);
  return static_cast<int>(u & 0x3Fu);
}
