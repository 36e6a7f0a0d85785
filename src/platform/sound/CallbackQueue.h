#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// A callback waiting for the main thread.
struct QueuedCallback {
  int64_t sample = 0;
  CallbackKind kind = CallbackKind::Beat;
  MusicSyncInfo sync;
  std::shared_ptr<const EventPosting> posting;
};

// A fixed ring of callbacks from the sequencer (one producer: whoever advances the clock, the
// main thread with the null output or the audio thread with a device) to the main thread (one
// consumer). Its slots are made once; pushing and popping allocate nothing. A full ring drops
// the newest callback and counts it.
class CallbackQueue {
 public:
  // `capacity` is rounded up to a power of two.
  explicit CallbackQueue(size_t capacity = 1024);

  bool Push(QueuedCallback&& item);  // producer; false (and counted) when full
  bool Pop(QueuedCallback& out);     // consumer; false when empty
  size_t size() const;
  size_t capacity() const { return slots_.size(); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::vector<QueuedCallback> slots_;
  size_t mask_;
  std::atomic<uint64_t> head_{0};  // next slot to pop
  std::atomic<uint64_t> tail_{0};  // next slot to push
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace platform::sound
