#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::sound {

// A fixed ring of plain values from one thread (the producer) to one other (the consumer),
// with no lock and no allocation after construction. The sound path uses two: commands from
// the main thread to whoever advances the music's clock, and callbacks back the other way.
//
// The two counters only ever grow; a slot is `counter & mask`, so with 4 slots the items
// pushed as 0..5 sit in slots 0, 1, 2, 3, 0, 1. `tail - head` is the number queued: a 64-bit
// counter pushed a billion times a second takes 584 years to wrap, so full and empty never
// look alike. The producer publishes a slot with a release store of `tail` after writing it;
// the consumer frees one with a release store of `head` after reading it, so neither side
// reads a half-written item.
//
// A full ring refuses the push and counts it in dropped(): the newest item is the one lost.
template <class T>
class SpscRing {
 public:
  // `capacity` is rounded up to a power of two, at least 2.
  explicit SpscRing(size_t capacity)
      : slots_(std::bit_ceil(capacity < 2 ? size_t{2} : capacity)), mask_(slots_.size() - 1) {}

  // Producer: false (and counted) when full.
  bool Push(const T& item) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[tail & mask_] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer: false when empty.
  bool Pop(T& out) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer: the oldest item, or null when empty. Valid until the next Pop.
  const T* Front() const {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head & mask_];
  }

  // Exact on either side for what that side did; the other side may have moved on since.
  size_t size() const {
    return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                               head_.load(std::memory_order_acquire));
  }
  size_t capacity() const { return slots_.size(); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // With the producer idle: forgets everything queued.
  void Clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  std::vector<T> slots_;
  size_t mask_;
  std::atomic<uint64_t> head_{0};  // next item to pop
  std::atomic<uint64_t> tail_{0};  // next item to push
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace platform::sound
