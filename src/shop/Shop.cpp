/*
 * Defines the shop's static bought set and selection, registers a reset of both to Item1, and
 * returns the selection.
 */
#include "shop/Shop.h"

#include "common/ProcessState.h"

ItemFlags Shop::itemsThatHaveBeenBought = ItemFlags::Item1;
ItemFlags Shop::selectedItem = ItemFlags::Item1;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  Shop::itemsThatHaveBeenBought = ItemFlags::Item1;
  Shop::selectedItem = ItemFlags::Item1;
});
}  // namespace

ItemFlags Shop::GetSelectedItem() {
  return selectedItem;
}
