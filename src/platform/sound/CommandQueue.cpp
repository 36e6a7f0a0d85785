/*
 * Carries commands through the same kind of lock-free ring, but a full ring only returns false and
 * counts nothing.
 */
#include "platform/sound/CommandQueue.h"

#include <bit>

namespace platform::sound {

// The mask needs a power of two: 500 becomes 512 slots and mask 511, so index 513 lands in slot 1.
CommandQueue::CommandQueue(size_t capacity)
    : slots_(std::bit_ceil(capacity < 2 ? size_t{2} : capacity)), mask_(slots_.size() - 1) {}

bool CommandQueue::Push(const EngineCommand& command) {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) return false;
  slots_[tail & mask_] = command;
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool CommandQueue::Pop(EngineCommand& out) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return false;
  // Copied out before head_ moves, since the producer may then overwrite the slot.
  out = slots_[head & mask_];
  head_.store(head + 1, std::memory_order_release);
  return true;
}

size_t CommandQueue::size() const {
  return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                             head_.load(std::memory_order_acquire));
}

void CommandQueue::Clear() {
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace platform::sound
