/*
 * Lets the sound device drive the music clock and estimates which sample is being heard. FillAt
 * advances the engine by each buffer, then publishes the clock, time stamp and frame count as one
 * set guarded by sequence_; HeardSample reads that set without a lock. Start hooks this object
 * into the engine, and Stop unhooks it.
 */
#include "platform/sound/DeviceStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "platform/sound/SoundEngine.h"

namespace platform::sound {
namespace {
constexpr engine::LogTopic kLog{"sound"};

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DeviceStream::DeviceStream(SoundEngine& engine) : engine_(engine), now_(SteadySeconds) {}

DeviceStream::~DeviceStream() {
  Stop();
}

void DeviceStream::Start(int bufferFrames, int64_t outputLatencyFrames) {
  bufferFrames_ = bufferFrames;
  outputLatency_ = outputLatencyFrames;
  rendererLatency_ = engine_.renderer() ? engine_.renderer()->latencyFrames() : 0;
  callbacks_.store(0, std::memory_order_relaxed);
  startedAt_ = now_();
  running_ = true;
  engine_.SetReleaseGate(this);
  engine_.SetDeviceWatch(this);
  engine_.SetClockFromDevice(true);
}

void DeviceStream::Stop() {
  if (!running_) return;
  running_ = false;
  engine_.SetReleaseGate(nullptr);
  engine_.SetDeviceWatch(nullptr);
  engine_.SetClockFromDevice(false);
}

bool DeviceStream::Quiet(double now) const {
  if (!running_) return false;
  // Until the first callback, silence is measured from the start, so a device that never calls
  // back is noticed too.
  double last = startedAt_;
  if (callbacks_.load(std::memory_order_acquire) > 0)
    last = std::max(last, static_cast<double>(stampNanos_.load(std::memory_order_relaxed)) * 1e-9);
  return now - last > kLostAfterSeconds;
}

void DeviceStream::CheckDevice() {
  if (!Quiet(now_())) return;
  // With a handler set, the stream is not stopped here; what happens next is up to the handler.
  if (onLost_) {
    onLost_();
    return;
  }
  Stop();
  kLog.Warning(
      "The sound device stopped playing (unplugged?): the game goes on without sound, its beat "
      "kept on the frame clock.");
}

void DeviceStream::Fill(float* out, int frames) {
  FillAt(out, frames, now_());
}

void DeviceStream::FillAt(float* out, int frames, double now) {
  if (frames <= 0) return;
  // Runs first, so clock() below already includes this buffer.
  engine_.Advance(frames, out);
  const uint64_t seq = sequence_.load(std::memory_order_relaxed);
  // An odd sequence marks the set as being changed; the second store makes it even again.
  sequence_.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  handed_.store(engine_.clock(), std::memory_order_relaxed);
  stampNanos_.store(static_cast<int64_t>(std::llround(now * 1e9)), std::memory_order_relaxed);
  lastFrames_.store(frames, std::memory_order_relaxed);
  sequence_.store(seq + 2, std::memory_order_release);
  callbacks_.fetch_add(1, std::memory_order_relaxed);
}

int64_t DeviceStream::HeardSample(double now) const {
  int64_t handed = 0, stamp = 0;
  int32_t frames = 0;
  for (;;) {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    handed = handed_.load(std::memory_order_relaxed);
    stamp = stampNanos_.load(std::memory_order_relaxed);
    frames = lastFrames_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // An odd or changed number means the three values may not belong together, so they are read
    // again.
    if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
  }
  // Half the minimum leaves room to subtract latencies without overflow.
  if (frames == 0) return std::numeric_limits<int64_t>::min() / 2;  // nothing handed yet
  const double elapsed = now - static_cast<double>(stamp) * 1e-9;
  // The estimate never runs past the last buffer. With 4800 handed, latency 480 and 240 frames,
  // half a buffer later gives 4800 - 480 + 120 = 4440.
  const auto moved = static_cast<int64_t>(std::clamp(
      std::floor(elapsed * static_cast<double>(kSampleRate)), 0.0, static_cast<double>(frames)));
  return handed - outputLatency_ + moved;
}

int64_t DeviceStream::ReleaseSample() const {
  const int64_t offset = static_cast<int64_t>(offsetMs_) * (kSampleRate / 1000);
  return HeardSample(now_()) - rendererLatency_ - offset;
}

}  // namespace platform::sound
