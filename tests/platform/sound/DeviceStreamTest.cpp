#include "platform/sound/DeviceStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sound/SoundFixture.h"

using platform::sound::CallbackKind;
using platform::sound::DeviceStream;
using platform::sound::kMusicSyncMask;

namespace {

// Stands for the synthesizer: renders nothing, but its sound comes out 64 frames after its cue.
class LateRenderer : public platform::sound::SoundRenderer {
 public:
  void SetBank(const platform::sound::SoundBank*) override {}
  void OnCue(const platform::sound::SequencerCue&) override {}
  void Render(int64_t, int64_t, float*, std::span<const float>) override {}
  int64_t latencyFrames() const override { return 64; }
};

// A sound card of known behaviour: it asks for `buffer` frames every buffer's duration, on the
// dot from time 0, and plays frame p of its stream at (p + latency - buffer) / 48000 s, so
// that right after a callback the speaker is `latency` frames behind the last frame handed
// over. Its stream's frame 0 is the clock's sample `origin`.
struct SimulatedDevice {
  DeviceStream& stream;
  int buffer;
  int64_t latency;
  int64_t origin;
  uint64_t calls = 0;
  std::vector<float> out = std::vector<float>(static_cast<size_t>(2 * buffer));

  double NextCall() const { return static_cast<double>(calls * buffer) / 48000.0; }
  void CallbacksUntil(double now) {
    while (NextCall() <= now) {
      stream.FillAt(out.data(), buffer, NextCall());
      ++calls;
    }
  }
  double HeardAt(int64_t sample) const {
    return static_cast<double>(sample - origin + latency - buffer) / 48000.0;
  }
};

class DeviceStreamTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    sound->Detach();  // the test plays the frame loop itself
  }
  // Runs the game's frames at 60 Hz and the device's callbacks in time order until `until`
  // seconds, noting the frame time at which each beat is released.
  void Play(SimulatedDevice& device, double until) {
    constexpr double kFrameTime = 1.0 / 60.0;
    while (now <= until) {
      device.CallbacksUntil(now);
      const size_t before = heard.size();
      sound->Pump(kFrameTime);
      for (size_t i = before; i < heard.size(); ++i) {
        releasedAt.push_back(now);
        clockAtRelease.push_back(sound->clock());
      }
      now += kFrameTime;
    }
  }
  double now = 0;
  std::vector<double> releasedAt;
  std::vector<int64_t> clockAtRelease;
};

// The device's true latency is two buffers plus 30 ms its driver adds; the output assumes two
// buffers. Without an offset every beat comes out 30 ms before it is heard; the player's offset
// of +30 ms puts each one in the first frame that hears it, and any other offset moves the
// release by exactly its amount (a negative one as far as the sequencer runs ahead).
TEST_F(DeviceStreamTest, CallbacksAreReleasedWithinOneFrameOfBeingHeardAndTheOffsetMovesThem) {
  constexpr int kBuffer = 512;
  constexpr int64_t kDriverExtra = 30 * 48;  // 30 ms
  struct Case {
    int offsetMs;
    double earlyBy;  // seconds before the beat is heard that it may be released
  };
  for (const Case c : {Case{0, 0.030}, Case{30, 0.0}, Case{50, -0.020}, Case{-8, 0.038}}) {
    SCOPED_TRACE("offset " + std::to_string(c.offsetMs) + " ms");
    ASSERT_TRUE(sound->LoadBankText(SoundTestBank().dump(), "test bank"));
    LateRenderer late;
    sound->SetRenderer(&late);
    DeviceStream stream(*sound);
    stream.SetTimeSource([this] { return now; });
    stream.SetOffsetMs(c.offsetMs);
    SimulatedDevice device{stream, kBuffer, 2 * kBuffer + kDriverExtra, sound->clock()};
    stream.Start(kBuffer, 2 * kBuffer);
    heard.clear();
    releasedAt.clear();
    clockAtRelease.clear();
    now = 0;
    sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
    Play(device, 8.0);
    stream.Stop();
    sound->SetRenderer(nullptr);

    ASSERT_GE(HeardOf(CallbackKind::Beat).size(), 11u);  // every 32000 samples, up to 8 s
    constexpr double kOneSample = 1.0 / 48000.0;
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i].kind != CallbackKind::Beat) continue;
      // Heard when the speaker plays the sound of the beat's sample: that sample plus 64.
      const double due = device.HeardAt(heard[i].sample + 64) - c.earlyBy;
      EXPECT_GE(releasedAt[i], due - kOneSample) << "beat at " << heard[i].sample;
      EXPECT_LT(releasedAt[i], due + 1.0 / 60.0 + kOneSample) << "beat at " << heard[i].sample;
      // The sequencer had rendered it well ahead of the speaker: by the assumed latency and the
      // renderer's, less the part of a buffer the speaker has played since the last callback
      // (and less a negative offset, which can bring a release forward only that far).
      EXPECT_GE(clockAtRelease[i] - heard[i].sample,
                2 * kBuffer + 64 - kBuffer + std::min(0, c.offsetMs) * 48);
    }
  }
}

// The device's buffers never divide the beat; over an hour the beats still land on the samples
// the tempo gives, every one delivered, in order.
TEST_F(DeviceStreamTest, AnHourOfBeatsThroughTheDeviceLandsOnTheTempoSamples) {
  for (int buffer : {256, 441, 512, 1024}) {
    SCOPED_TRACE("buffer " + std::to_string(buffer));
    ASSERT_TRUE(sound->LoadBankText(SoundTestBank().dump(), "test bank"));
    DeviceStream stream(*sound);
    stream.SetTimeSource([this] { return now; });
    SimulatedDevice device{stream, buffer, 2 * static_cast<int64_t>(buffer), sound->clock()};
    stream.Start(buffer, 2 * buffer);
    heard.clear();
    releasedAt.clear();
    clockAtRelease.clear();
    now = 0;
    const int64_t start = sound->clock();
    sound->Post("Odd", nullptr, kMusicSyncMask, Recorder(), "odd");
    Play(device, 3600.0);
    stream.Stop();

    const auto beats = HeardOf(CallbackKind::Beat);
    int64_t expected = 0;
    while (start + OddBeatSample(expected) + 64 + 2 * buffer < sound->clock()) ++expected;
    ASSERT_GE(static_cast<int64_t>(beats.size()), expected - 1);
    for (size_t k = 0; k < beats.size(); ++k)
      ASSERT_EQ(beats[k].sample, start + OddBeatSample(static_cast<int64_t>(k))) << "beat " << k;
    EXPECT_EQ(sound->droppedCallbacks(), 0u);
  }
}

// Headphones unplugged mid-run: the device stops calling back, and with it the clock, the beat
// and the run used to stop. The stream notices within half a second, hands the clock back to
// the frame clock where the device left it, and every beat after comes on its tempo sample.
TEST_F(DeviceStreamTest, ADeviceThatStopsCallingBackLeavesTheBeatOnTheFrameClock) {
  constexpr int kBuffer = 512;
  ASSERT_TRUE(sound->LoadBankText(SoundTestBank().dump(), "test bank"));
  DeviceStream stream(*sound);
  stream.SetTimeSource([this] { return now; });
  SimulatedDevice device{stream, kBuffer, 2 * kBuffer, sound->clock()};
  stream.Start(kBuffer, 2 * kBuffer);
  const int64_t start = sound->clock();
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  Play(device, 3.0);
  ASSERT_TRUE(sound->clockFromDevice());
  const size_t beatsWhilePlugged = HeardOf(CallbackKind::Beat).size();

  // Unplugged: no more callbacks; the game's frames go on.
  double lostAt = -1;
  constexpr double kFrameTime = 1.0 / 60.0;
  for (; now <= 10.0; now += kFrameTime) {
    sound->Pump(kFrameTime);
    if (lostAt < 0 && !stream.running()) lostAt = now;
  }
  ASSERT_GE(lostAt, 0) << "the lost device was never noticed";
  EXPECT_LE(lostAt, 3.0 + DeviceStream::kLostAfterSeconds + 2 * kFrameTime);
  EXPECT_FALSE(sound->clockFromDevice());
  size_t problems = 0;
  for (const auto& line : engine::Log::Captured()) problems += line.level != engine::LogLevel::Info;
  EXPECT_EQ(problems, 1u);
  EXPECT_TRUE(LogContains("The sound device stopped playing"));

  // Beats every 32,000 samples from the piece's start, none lost or doubled, and they kept
  // coming on the frame clock: 10 s at 1.5 beats a second less the half second of silence.
  const auto beats = HeardOf(CallbackKind::Beat);
  EXPECT_GT(beats.size(), beatsWhilePlugged + 8);
  ASSERT_GE(beats.size(), 2u);
  const int64_t first = beats[0].sample - start;
  for (size_t k = 0; k < beats.size(); ++k)
    ASSERT_EQ(beats[k].sample, start + first + static_cast<int64_t>(k) * 32000) << "beat " << k;
}

// A real second thread renders while the game posts, sets parameters and takes callbacks: the
// two share the engine through its rings only (run under ThreadSanitizer to see it).
TEST_F(DeviceStreamTest, ADeviceThreadAndTheGameShareTheEngineWithoutALock) {
  DeviceStream stream(*sound);
  stream.Start(512, 1024);
  // The song is posted before the device's first buffer, so it starts on sample 0 however the
  // two threads are scheduled (posted after, it started a buffer late on a loaded machine).
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  std::atomic<bool> stop{false};
  std::thread device([&] {
    std::vector<float> out(2 * 512);
    while (!stop.load()) {
      stream.Fill(out.data(), 512);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (int frame = 0; frame < 400; ++frame) {
    sound->SetParameter("Drums_Volume", static_cast<float>(frame % 101));
    if (frame % 50 == 0) sound->Post("Play_Blip", nullptr);
    sound->Pump(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  stop = true;
  device.join();
  stream.Stop();
  sound->DeliverCallbacks();  // back on the null output: everything queued is due

  const auto beats = HeardOf(CallbackKind::Beat);
  ASSERT_GE(beats.size(), 4u);
  for (size_t k = 0; k < beats.size(); ++k)
    EXPECT_EQ(beats[k].sample, static_cast<int64_t>(k) * 32000);
  EXPECT_EQ(sound->parameter("Drums_Volume"), 96.0f);  // 399 % 101
  EXPECT_GT(stream.callbacks(), 100u);
}

}  // namespace
