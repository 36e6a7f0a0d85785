#include "platform/sound/CallbackQueue.h"

#include <bit>

namespace platform::sound {

CallbackQueue::CallbackQueue(size_t capacity)
    : slots_(std::bit_ceil(capacity < 2 ? size_t{2} : capacity)), mask_(slots_.size() - 1) {}

bool CallbackQueue::Push(QueuedCallback&& item) {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  slots_[tail & mask_] = std::move(item);
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool CallbackQueue::Pop(QueuedCallback& out) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return false;
  out = std::move(slots_[head & mask_]);
  slots_[head & mask_].posting.reset();
  head_.store(head + 1, std::memory_order_release);
  return true;
}

size_t CallbackQueue::size() const {
  return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                             head_.load(std::memory_order_acquire));
}

}  // namespace platform::sound
