#pragma once

#include <cstdint>
#include <string>

// Shop items as single bits of one flag set. A set of items (the items bought) is a bitwise
// combination; one item (the selected item) is a single bit. Any other integer is a valid value
// too (combinations, bits above Item9): nothing checks or masks it.
//
// ItemFlagsHelper turns a value into integers and indexes; the operators below combine values.
enum class ItemFlags : int32_t {
  None = 0,
  Item1 = 1,
  Item2 = 2,
  Item3 = 4,
  Item4 = 8,
  Item5 = 16,
  Item6 = 32,
  Item7 = 64,
  Item8 = 128,
  Item9 = 256,
};

constexpr ItemFlags operator|(ItemFlags a, ItemFlags b) {
  return static_cast<ItemFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr ItemFlags operator&(ItemFlags a, ItemFlags b) {
  return static_cast<ItemFlags>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
constexpr ItemFlags operator~(ItemFlags a) {
  return static_cast<ItemFlags>(~static_cast<int32_t>(a));
}

// The usual text form of a flag set, for the log: the member names, a combination joined by ", "
// in bit order ("Item1, Item3"), "None" for 0. A value with any bit that has no name (512,
// Item1 | 512, negative values) prints as its decimal integer instead ("513").
std::string ToString(ItemFlags flags);
