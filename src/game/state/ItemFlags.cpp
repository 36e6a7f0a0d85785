/*
 * Writes a flag set as text, testing its bits from the lowest up.
 */
#include "game/state/ItemFlags.h"

std::string ToString(ItemFlags flags) {
  const auto value = static_cast<int32_t>(flags);
  if (value == 0) return "None";
  constexpr int32_t kNamedBits = 0x1FF;  // Item1 .. Item9
  if ((value & ~kNamedBits) != 0) return std::to_string(value);
  std::string out;
  for (int bit = 0; bit < 9; ++bit) {
    if ((value & (1 << bit)) == 0) continue;
    if (!out.empty()) out += ", ";
    // Bits count from 0 and names from 1, so the value 5 gives "Item1, Item3".
    out += "Item" + std::to_string(bit + 1);
  }
  return out;
}
