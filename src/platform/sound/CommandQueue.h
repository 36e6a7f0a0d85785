#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/EngineCommand.h"

namespace platform::sound {

// A fixed ring of commands from the main thread (one producer) to whoever advances the music's
// clock (one consumer: the audio thread when a device drives it). No lock, no allocation after
// construction. The main thread pushes a handful of commands a frame and a device drains them
// every buffer, so the default 512 slots only fill when the device has stopped calling back.
class CommandQueue {
 public:
  // `capacity` is rounded up to a power of two.
  explicit CommandQueue(size_t capacity = 512);

  bool Push(const EngineCommand& command);  // producer; false when full
  bool Pop(EngineCommand& out);             // consumer; false when empty
  size_t size() const;
  size_t capacity() const { return slots_.size(); }
  // With both sides idle: forgets everything queued.
  void Clear();

 private:
  std::vector<EngineCommand> slots_;
  size_t mask_;
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

}  // namespace platform::sound
