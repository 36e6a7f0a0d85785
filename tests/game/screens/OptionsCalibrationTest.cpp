#include "game/screens/OptionsCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SoundFixture.h"

namespace {

using platform::sound::CallbackKind;
using platform::sound::DeviceStream;

// The rule on tables of tap offsets (ms): the median after dropping what lies beyond three
// median absolute deviations, and nothing at all before 16 taps.
TEST(OptionsCalibrationTest, TheMedianDropsOutliersAndNeedsSixteenTaps) {
  struct Case {
    std::vector<double> offsets;
    bool ready;
    double median;
    double spread;
    int kept;
  };
  const std::vector<double> steady(16, 30.0);
  std::vector<double> jitter;  // 10, 12, 14, 16 four times: median 13, deviation 2
  for (int i = 0; i < 16; ++i) jitter.push_back(10.0 + 2.0 * (i % 4));
  std::vector<double> oneLate = jitter;  // a missed click answered half a beat late
  oneLate.push_back(250.0);
  std::vector<double> twoEarly = jitter;
  twoEarly.insert(twoEarly.end(), {-200.0, -180.0});
  std::vector<double> withSeventeenth = steady;
  withSeventeenth.push_back(31.0);  // no spread at all: anything off the median is an outlier
  const Case cases[] = {
      {steady, true, 30.0, 0.0, 16},
      {std::vector<double>(15, 30.0), false, 0, 0, 0},
      {{}, false, 0, 0, 0},
      {jitter, true, 13.0, 2.0, 16},
      {oneLate, true, 13.0, 2.0, 16},
      {twoEarly, true, 13.0, 2.0, 16},
      {withSeventeenth, true, 30.0, 0.0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsets.size());
    const OptionsCalibration::Result r = OptionsCalibration::Analyze(c.offsets);
    EXPECT_EQ(r.ready, c.ready);
    EXPECT_EQ(r.taps, static_cast<int>(c.offsets.size()));
    if (!c.ready) continue;
    EXPECT_DOUBLE_EQ(r.medianMs, c.median);
    EXPECT_DOUBLE_EQ(r.spreadMs, c.spread);
    EXPECT_EQ(r.kept, c.kept);
  }
  OptionsCalibration::Result r;
  r.ready = true;
  r.medianMs = 29.6;
  EXPECT_EQ(OptionsCalibration::OffsetToSave(10, r, 500), 40);
  r.medianMs = 300;
  EXPECT_EQ(OptionsCalibration::OffsetToSave(400, r, 500), 500);
}

// Taps pair with the nearest click on either side, within half a beat; one further from any
// click does not count.
TEST(OptionsCalibrationTest, EachTapPairsWithTheNearestClick) {
  OptionsCalibration c;
  for (int k = 0; k < 20; ++k) c.Click(100000 + k * OptionsCalibration::kBeatSamples);
  for (int k = 1; k < 17; ++k) c.Tap(100000 + k * OptionsCalibration::kBeatSamples - 480);  // -10
  c.Tap(100000 + 40 * OptionsCalibration::kBeatSamples);  // long after the last click
  const OptionsCalibration::Result r = c.Analyze();
  EXPECT_TRUE(r.ready);
  EXPECT_EQ(r.taps, 16);
  EXPECT_DOUBLE_EQ(r.medianMs, -10.0);
  c.Reset();
  EXPECT_FALSE(c.Analyze().ready);
}

// Stands for the synthesizer: renders nothing, but its sound comes out 64 frames after its cue.
class LateRenderer : public platform::sound::SoundRenderer {
 public:
  void SetBank(const platform::sound::SoundBank*) override {}
  void OnCue(const platform::sound::SequencerCue&) override {}
  void Render(int64_t, int64_t, float*, std::span<const float>) override {}
  int64_t latencyFrames() const override { return 64; }
};

using OptionsCalibrationDeviceTest = SoundFixture;

// End to end on a sound card of known behaviour (as in DeviceStreamTest): its driver adds 30 ms
// the output does not know of. The game's click track plays through it; a player taps exactly
// when each click is heard; the offset the calibration saves is 30 ms (+-1), whatever offset
// was in use while calibrating.
TEST_F(OptionsCalibrationDeviceTest, TapsOnTheHeardClicksGiveTheDevicesExtraLatency) {
  constexpr int kBuffer = 512;
  constexpr int64_t kDriverExtra = 30 * 48;
  sound->Detach();
  ASSERT_TRUE(sound->LoadBank(platform::sound::SoundEngine::DefaultBankPath()));
  for (const int inUse : {0, 50, -8}) {
    SCOPED_TRACE("offset in use " + std::to_string(inUse));
    double now = 0;
    LateRenderer late;
    sound->SetRenderer(&late);
    DeviceStream stream(*sound);
    stream.SetTimeSource([&now] { return now; });
    stream.SetOffsetMs(inUse);
    const int64_t origin = sound->clock();
    const int64_t latency = 2 * kBuffer + kDriverExtra;
    uint64_t calls = 0;
    std::vector<float> out(2 * kBuffer);
    auto callbacksUntil = [&](double t) {
      while (static_cast<double>(calls * kBuffer) / 48000.0 <= t) {
        stream.FillAt(out.data(), kBuffer, static_cast<double>(calls * kBuffer) / 48000.0);
        ++calls;
      }
    };
    auto heardAt = [&](int64_t sample) {
      return static_cast<double>(sample - origin + latency - kBuffer) / 48000.0;
    };
    stream.Start(kBuffer, 2 * kBuffer);

    OptionsCalibration calibration;
    std::vector<int64_t> clicks;
    sound->Post(
        "Play_Calibration", nullptr, platform::sound::Bit(CallbackKind::Beat),
        [&](CallbackKind, const platform::sound::CallbackInfo& info) {
          clicks.push_back(info.sample);
          calibration.Click(info.sample);
        },
        "calibration");
    // Frames at 60 Hz; once the first click is known, a tap at the moment each later click is
    // heard (the track keeps its tempo: 28,800 samples a beat).
    std::vector<double> taps;
    size_t nextTap = 0;
    constexpr double kFrameTime = 1.0 / 60.0;
    for (double frame = 0; frame < 16.0; frame += kFrameTime) {
      while (nextTap < taps.size() && taps[nextTap] <= frame) {
        callbacksUntil(taps[nextTap]);
        now = taps[nextTap++];
        calibration.Tap(sound->releaseSample());
      }
      callbacksUntil(frame);
      now = frame;
      sound->Pump(kFrameTime);
      if (taps.empty() && !clicks.empty())
        for (int k = 1; k <= 20; ++k)
          taps.push_back(heardAt(clicks[0] + k * OptionsCalibration::kBeatSamples + 64));
    }
    stream.Stop();
    sound->SetRenderer(nullptr);
    sound->Post("Stop_Calibration", nullptr);

    ASSERT_GE(clicks.size(), 20u);
    for (size_t k = 1; k < clicks.size(); ++k)
      ASSERT_EQ(clicks[k] - clicks[k - 1], OptionsCalibration::kBeatSamples);
    const OptionsCalibration::Result r = calibration.Analyze();
    ASSERT_TRUE(r.ready) << r.taps << " taps paired";
    EXPECT_GE(r.taps, 16);
    EXPECT_NEAR(OptionsCalibration::OffsetToSave(inUse, r, 500), 30, 1);
    EXPECT_LE(r.spreadMs, 1.0);
  }
}

}  // namespace
