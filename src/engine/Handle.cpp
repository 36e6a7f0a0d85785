#include "engine/Handle.h"

#include <cassert>

namespace engine {

uint32_t HandleTable::Acquire(Tracked* target, uint32_t& generation) {
  auto& slots = Slots();
  auto& free = FreeList();
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].target = target;
  generation = slots[index].generation;
  return index;
}

void HandleTable::Release(uint32_t index) {
  auto& slots = Slots();
  assert(index < slots.size());
  slots[index].target = nullptr;
  ++slots[index].generation;
  if (slots[index].generation == 0) slots[index].generation = 1;  // 0 means "never set"
  FreeList().push_back(index);
}

size_t HandleTable::LiveCount() {
  return Slots().size() - FreeList().size();
}

void HandleTable::Reset() {
  assert(LiveCount() == 0);
  // Generations keep counting so that a handle kept by a test from an earlier case stays empty.
}

}  // namespace engine
