/*
 * Passes callbacks from one producer to one consumer through a ring without a lock. Push alone
 * moves tail_; Pop and Clear move head_. Each release store pairs with the other side's acquire
 * load, so a slot is seen filled or freed only after its copy is done.
 */
#include "platform/sound/CallbackQueue.h"

#include <bit>

namespace platform::sound {

CallbackQueue::CallbackQueue(size_t capacity)
    : slots_(std::bit_ceil(capacity < 2 ? size_t{2} : capacity)), mask_(slots_.size() - 1) {}

bool CallbackQueue::Push(const QueuedCallback& item) {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  // The indices only grow, so their difference is the fill count. With 1024 slots, tail 1030 and
  // head 6 mean full.
  if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  slots_[tail & mask_] = item;
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool CallbackQueue::Pop(QueuedCallback& out) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return false;
  out = slots_[head & mask_];
  head_.store(head + 1, std::memory_order_release);
  return true;
}

const QueuedCallback* CallbackQueue::Front() const {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return nullptr;
  return &slots_[head & mask_];
}

size_t CallbackQueue::size() const {
  return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                             head_.load(std::memory_order_acquire));
}

void CallbackQueue::Clear() {
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace platform::sound
