#pragma once

#include <cstdint>

namespace platform::sound {

// Decides when a queued callback may reach the game. With a device, the sequencer runs ahead of
// the speaker; a callback is released only once the sound of its sample is being heard, so the
// game reacts to the beat the player hears rather than to the one just rendered.
class ReleaseGate {
 public:
  virtual ~ReleaseGate() = default;
  // Main thread: the newest clock sample whose callbacks may be delivered now.
  virtual int64_t ReleaseSample() const = 0;
};

// Main thread, at the start of every pump of the sound engine: a device output checks here that
// its device is still calling back, and may stop itself (the engine then goes on with the null
// output in the same pump) or reopen a device.
class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
  virtual void CheckDevice() = 0;
};

}  // namespace platform::sound
