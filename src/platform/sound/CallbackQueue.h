#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// A callback waiting for the main thread. It names its posting by the slot the main thread
// keeps it in, so the producer (possibly the audio thread) never touches a shared pointer: no
// reference count is changed and nothing is freed on that thread.
struct QueuedCallback {
  int64_t sample = 0;
  CallbackKind kind = CallbackKind::Beat;
  MusicSyncInfo sync;
  int32_t slot = -1;
  // Not a callback: the producer is done with `slot`, and every callback of it came before.
  bool releasesSlot = false;
};

// A fixed ring of callbacks from the sequencer (one producer: whoever advances the clock, the
// main thread with the null output or the audio thread with a device) to the main thread (one
// consumer). Its slots are made once; pushing and popping allocate nothing and take no lock. A
// full ring drops the newest callback and counts it.
class CallbackQueue {
 public:
  // `capacity` is rounded up to a power of two.
  explicit CallbackQueue(size_t capacity = 1024);

  bool Push(const QueuedCallback& item);  // producer; false (and counted) when full
  bool Pop(QueuedCallback& out);          // consumer; false when empty
  // Consumer: the oldest item, or null when empty. Valid until the next Pop.
  const QueuedCallback* Front() const;
  size_t size() const;
  size_t capacity() const { return slots_.size(); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Consumer, with the producer idle: forgets everything queued.
  void Clear();

 private:
  std::vector<QueuedCallback> slots_;
  size_t mask_;
  std::atomic<uint64_t> head_{0};  // next slot to pop
  std::atomic<uint64_t> tail_{0};  // next slot to push
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace platform::sound
