// Compiled once test_audio links audio_sdl (which defines BEATSWEEP_HAS_AUDIO_SDL) and app_run.
#if defined(BEATSWEEP_HAS_AUDIO_SDL)
#include "app/audio/SdlAudioOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/preferences/Preferences.h"
#include "platform/sound/SoundEngine.h"
#include "support/EngineFixture.h"

namespace {

// Renders nothing: the device's timing is what these tests look at.
class QuietRenderer : public platform::sound::SoundRenderer {
 public:
  void SetBank(const platform::sound::SoundBank*) override {}
  void OnCue(const platform::sound::SequencerCue&) override {}
  void Render(int64_t, int64_t, float*, std::span<const float>) override {}
  int64_t latencyFrames() const override { return 64; }
};

// SDL's "dummy" driver runs the callback on a thread of its own without a sound card; an
// environment variable still picks another driver.
class SdlAudioOutputTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_DEFAULT);
    ASSERT_TRUE(engine.LoadBank(platform::sound::SoundEngine::DefaultBankPath()));
    engine.SetRenderer(&renderer);
  }
  void TearDown() override {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    EngineFixture::TearDown();
  }
  static bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  platform::sound::SoundEngine engine;
  QuietRenderer renderer;
};

TEST_F(SdlAudioOutputTest, ADriverThatIsNoClockIsRefusedAndTheBeatStaysOnTheFrameClock) {
  SdlAudioOutput audio(engine);
  EXPECT_FALSE(audio.Open());
  EXPECT_TRUE(LogContains("is not a clock"));
  EXPECT_FALSE(engine.clockFromDevice());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // nothing left behind
}

// The device asks for buffers of exactly 512 frames at 48 kHz, and its callback moves the clock;
// closing gives the clock back to the frame loop.
TEST_F(SdlAudioOutputTest, TheDeviceTakes512FrameBuffersAndDrivesTheClockUntilClosed) {
  SdlAudioOutput audio(engine);
  SdlAudioOutput::Options options;
  options.acceptUnclockedDrivers = true;
  ASSERT_TRUE(audio.Open(options));
  EXPECT_EQ(audio.driver(), "dummy");
  EXPECT_EQ(audio.bufferFrames(), 512);
  EXPECT_EQ(audio.stream().outputLatencyFrames(), 1024);
  EXPECT_EQ(audio.stream().rendererLatencyFrames(), 64);
  EXPECT_TRUE(engine.clockFromDevice());
  ASSERT_TRUE(WaitFor([&] { return audio.stream().callbacks() >= 4; }));
  EXPECT_EQ(engine.clock() % 512, 0);
  // The frame loop no longer moves the clock: a long frame adds nothing beyond the device.
  const int64_t before = engine.clock();
  engine.Pump(10.0);
  EXPECT_LT(engine.clock() - before, 48000);

  audio.Close();
  EXPECT_FALSE(engine.clockFromDevice());
  const int64_t closed = engine.clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(engine.clock(), closed);
  engine.Pump(1.0 / 60.0);
  EXPECT_EQ(engine.clock(), closed + 800);
}

TEST_F(SdlAudioOutputTest, WithNothingToRenderNoDeviceOpens) {
  engine.SetRenderer(nullptr);
  SdlAudioOutput audio(engine);
  SdlAudioOutput::Options options;
  options.acceptUnclockedDrivers = true;
  EXPECT_FALSE(audio.Open(options));
  EXPECT_TRUE(LogContains("nothing renders the music"));
  EXPECT_FALSE(engine.clockFromDevice());
}

TEST_F(SdlAudioOutputTest, WithoutAnAudioDriverTheGameRunsSilent) {
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
  SdlAudioOutput audio(engine);
  SdlAudioOutput::Options options;
  options.acceptUnclockedDrivers = true;
  EXPECT_FALSE(audio.Open(options));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "No sound"));
  EXPECT_FALSE(engine.clockFromDevice());
  engine.Pump(1.0 / 60.0);  // the null output keeps time
  EXPECT_EQ(engine.clock(), 800);
}

// The player's audio offset comes from the preferences when the device opens; a value beyond
// half a second (set by hand from code) is taken as half a second, with a warning.
TEST_F(SdlAudioOutputTest, TheAudioOffsetComesFromThePreferences) {
  SdlAudioOutput::Options options;
  options.acceptUnclockedDrivers = true;
  for (const int stored : {0, 35, -12}) {
    SCOPED_TRACE(stored);
    platform::Preferences::Values v = platform::Preferences::Current().values();
    v.audioOffsetMs = stored;
    platform::Preferences::Current().Apply(v);
    SdlAudioOutput audio(engine);
    ASSERT_TRUE(audio.Open(options));
    EXPECT_EQ(audio.offsetMs(), stored);
    audio.Close();
  }
  SdlAudioOutput audio(engine);
  audio.SetOffsetMs(9999);
  EXPECT_EQ(audio.offsetMs(), 500);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "Audio offset 9999 ms"));
  platform::Preferences::Reset();
}

}  // namespace

#endif  // BEATSWEEP_HAS_AUDIO_SDL
