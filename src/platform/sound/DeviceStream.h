#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sound/ReleaseGate.h"

namespace platform::sound {

class SoundEngine;

// What any audio device needs from the music, without the device itself: its callback renders
// through the engine (the engine's clock then follows the device), and the main thread learns
// which sample the speaker is playing, so that callbacks are released when they are heard.
//
// The model: right after a callback has handed its frames, the speaker is `outputLatency`
// frames behind the last frame handed (ALSA keeps at least two buffers queued, so at 512
// frames at least 1024), and it moves on at 48 kHz until the next callback:
//
//   heard(now) = handed - outputLatency + min(frames of the last callback, (now - its time) *
//   48000)
//
// A callback's sample s is heard when heard reaches s + the renderer's latency. The player's
// audio offset (milliseconds, positive = later) shifts that for hardware that adds delay of its
// own; a negative offset can bring a release forward only as far as the sequencer runs ahead
// of the speaker (the latency less one buffer): a callback not yet rendered cannot be released. At
// 512 frames, 2 buffers of latency, 64 frames of renderer and no offset, a beat at sample 96000 is
// released in the first frame after handed - 1024 + elapsed reaches 96064.
//
// A device that stops calling back (headphones unplugged, a USB card gone) would stop the
// music's clock, and with it the beat and the run. So every pump of the engine checks that a
// callback came within kLostAfterSeconds (0.5 s: forty 512-frame buffers); when none did, the
// stream calls its lost handler, which closes the device and may start the stream again on
// another. Without a handler the stream stops itself with one warning line. Either way the
// engine's clock goes on from where the device left it, on the frame clock, so the beats keep
// their tempo and the run goes on silent.
class DeviceStream final : public ReleaseGate, public DeviceWatch {
 public:
  // Seconds on a monotonic clock.
  using TimeSource = std::function<double()>;

  explicit DeviceStream(SoundEngine& engine);
  ~DeviceStream() override;
  DeviceStream(const DeviceStream&) = delete;
  DeviceStream& operator=(const DeviceStream&) = delete;

  // Main thread, before the device's first callback: from now on the device moves the clock.
  void Start(int bufferFrames, int64_t outputLatencyFrames);
  // Main thread, after the device's last callback: back to the null output.
  void Stop();
  bool running() const { return running_; }

  void SetOffsetMs(int ms) { offsetMs_ = ms; }
  int offsetMs() const { return offsetMs_; }
  // Tests put a virtual clock here; by default std::chrono::steady_clock. Set it before Start.
  void SetTimeSource(TimeSource now) { now_ = std::move(now); }

  static constexpr double kLostAfterSeconds = 0.5;
  // Main thread: called from inside the engine's pump when the device has gone quiet. It must
  // make sure the device calls Fill no more (close it) before it calls Stop, and may Start
  // again on a new device. Set it before Start.
  void SetLostHandler(std::function<void()> onLost) { onLost_ = std::move(onLost); }
  // True when running and no callback came within kLostAfterSeconds of `now` (counted from
  // Start until the first one).
  bool Quiet(double now) const;
  // DeviceWatch: the check made at each pump.
  void CheckDevice() override;

  // Device thread: renders `frames` interleaved stereo float frames into `out`. No lock, no
  // allocation (given a renderer that keeps to that).
  void Fill(float* out, int frames);
  void FillAt(float* out, int frames, double now);

  // Main thread.
  int64_t HeardSample(double now) const;  // the output frame being heard at `now`
  int64_t ReleaseSample() const override;
  int bufferFrames() const { return bufferFrames_; }
  int64_t outputLatencyFrames() const { return outputLatency_; }
  int64_t rendererLatencyFrames() const { return rendererLatency_; }
  uint64_t callbacks() const { return callbacks_.load(std::memory_order_relaxed); }

 private:
  SoundEngine& engine_;
  TimeSource now_;
  bool running_ = false;
  int bufferFrames_ = 0;
  int64_t outputLatency_ = 0;
  int64_t rendererLatency_ = 0;
  int offsetMs_ = 0;
  double startedAt_ = 0;
  std::function<void()> onLost_;
  // The last callback, published by a sequence lock: odd while the device thread writes.
  std::atomic<uint64_t> sequence_{0};
  std::atomic<int64_t> handed_{0};      // the clock after the last callback
  std::atomic<int64_t> stampNanos_{0};  // when the last callback began
  std::atomic<int32_t> lastFrames_{0};
  std::atomic<uint64_t> callbacks_{0};
};

}  // namespace platform::sound
