// The beat clock end to end: the real sound engine on its null output, driven by the frame
// clock, through SoundEnginePort into the music controller's channels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/music/MusicController.h"
#include "game/music/SoundEnginePort.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundEngine.h"
#include "support/EngineFixture.h"

namespace {

using platform::sound::SoundEngine;

// 93.7 beats per minute: 2880000000 / 93700 = 30736.39 samples per beat, so any beat placed by
// adding up rounded beat lengths would drift by a sample every few beats.
constexpr const char* kBank = R"({
  "version": 1,
  "parameters": [{"name": "Bass_Volume", "min": 0, "max": 100, "default": 100}],
  "switches": [{"name": "Song", "states": ["Tut", "Song"], "default": "Tut"}],
  "buses": [{"name": "Songs", "voices": 1}, {"name": "CountIn", "voices": 1}],
  "pieces": [
    {"name": "Tut", "bus": "Songs", "tempo": 90, "beatsPerBar": 4, "exitCueBeats": 16},
    {"name": "Song", "bus": "Songs", "tempo": 93.7, "beatsPerBar": 4, "entryCueBeats": 2,
     "exitCueBeats": 66, "tailBeats": 2},
    {"name": "CountIn", "bus": "CountIn", "tempo": 120, "beatsPerBar": 4, "exitCueBeats": 4,
     "reports": ["exit"]}
  ],
  "events": [
    {"name": "Tut", "actions": [{"do": "play", "piece": "Tut"}]},
    {"name": "Song", "actions": [{"do": "play", "piece": "Song"}]},
    {"name": "Pause_Songs", "actions": [{"do": "pause", "bus": "Songs"}]},
    {"name": "Resume_Songs", "actions": [{"do": "resume", "bus": "Songs"}]},
    {"name": "Stop_Songs", "actions": [{"do": "stop", "bus": "Songs"}]},
    {"name": "Stop_Menu", "actions": [{"do": "stop", "bus": "CountIn"}]},
    {"name": "Play_Countdown", "actions": [{"do": "play", "switch": "Song", "default": "CountIn"}]}
  ]
})";

constexpr int64_t kSamplesPerBeatNumerator = 60LL * 48000 * 1000;
constexpr int64_t kTempoMilli = 93700;

// round(k * 60 * 48000 / 93.7), halves up, in integers.
int64_t BeatOffset(int64_t k) {
  return (2 * k * kSamplesPerBeatNumerator + kTempoMilli) / (2 * kTempoMilli);
}

struct BeatLog {
  std::vector<int64_t> samples;    // clock sample of each beat cue
  std::vector<int64_t> positions;  // samples from the entry cue
  std::vector<int32_t> positionMs;
  int32_t activeMs = 0;
  int entries = 0, exits = 0;
  std::vector<int64_t> resumeClock;
  SoundEngine* engine = nullptr;

  void Beat(const MusicData& d) {
    samples.push_back(d.inInfo.sample);
    positions.push_back(d.inInfo.sync.positionSamples);
    positionMs.push_back(d.CurrentPosition());
    activeMs = d.ActiveDuration();
  }
  void Entry() { ++entries; }
  void Exit() { ++exits; }
  void CountdownExit() { resumeClock.push_back(engine->clock()); }
};

class MusicClockTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    sound = std::make_unique<SoundEngine>();
    ASSERT_TRUE(sound->LoadBankText(kBank, "test"));
    sound->AttachTo(world());
    port = std::make_unique<SoundEnginePort>(*sound);
    SoundPort::Set(port.get());

    mc = Make("MusicController")->AddComponent<MusicController>();
    mc->musicsNames = {"Tut", "Song"};
    log.engine = sound.get();
    MusicController::onBeat.Subscribe(&log, &BeatLog::Beat);
    MusicController::onEntry.Subscribe(&log, &BeatLog::Entry);
    MusicController::onExit.Subscribe(&log, &BeatLog::Exit);
    Step();
  }
  void TearDown() override {
    SoundPort::Set(nullptr);
    port.reset();
    sound.reset();
    EngineFixture::TearDown();
  }

  std::unique_ptr<SoundEngine> sound;
  std::unique_ptr<SoundEnginePort> port;
  MusicController* mc = nullptr;
  BeatLog log;
};

TEST_F(MusicClockTest, BeatsLandOnTheSamplesTheTempoGivesWhateverTheFrameSteps) {
  const int64_t start = sound->clock();
  mc->StartMusic(Phase::NOOB);
  const int64_t entry = start + BeatOffset(2);  // the entry cue two beats in
  // 144 Hz frames: 333.33 samples each, the fraction carried from frame to frame.
  StepSeconds(20.0, 1.0 / 144.0);

  ASSERT_EQ(log.entries, 1);
  ASSERT_GE(log.samples.size(), 29u);  // (20 s - 1.28 s of pre-roll) at 1.5617 beats per second
  for (size_t k = 0; k < log.samples.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(log.samples[k], entry + BeatOffset(static_cast<int64_t>(k)));
    EXPECT_EQ(log.positions[k], BeatOffset(static_cast<int64_t>(k)));
    EXPECT_EQ(log.positionMs[k], static_cast<int32_t>(BeatOffset(static_cast<int64_t>(k)) / 48));
  }
  EXPECT_FLOAT_EQ(MusicController::GetBeat(), 60.0f / 93.7f);
}

TEST_F(MusicClockTest, PauseAndCountInResumeShiftNoBeatWithinThePiece) {
  const int64_t start = sound->clock();
  mc->StartMusic(Phase::NOOB);
  const int64_t entry = start + BeatOffset(2);
  StepSeconds(5.0);
  const size_t beforePause = log.samples.size();
  ASSERT_GT(beforePause, 3u);

  mc->PauseMusic();
  const int64_t pausedAt = sound->clock();
  StepSeconds(3.0);  // the continue offer, say
  EXPECT_EQ(log.samples.size(), beforePause) << "a held piece reports no beat";

  MusicController::onCountdownExit.Subscribe(&log, &BeatLog::CountdownExit);
  mc->ResumeMusic();
  StepSeconds(2.5);  // the 4-beat count-in at 120 takes 2 s
  ASSERT_EQ(log.resumeClock.size(), 1u);
  EXPECT_EQ(sound->switchState("Song"), "Song");
  const int64_t held = log.resumeClock[0] - pausedAt;
  ASSERT_GT(held, 0);

  StepSeconds(10.0);
  ASSERT_GT(log.samples.size(), beforePause + 10);
  for (size_t k = 0; k < log.samples.size(); ++k) {
    SCOPED_TRACE(k);
    const int64_t offset = BeatOffset(static_cast<int64_t>(k));
    // Within the piece nothing moved: beat k is still k beats after the entry cue ...
    EXPECT_EQ(log.positions[k], offset);
    // ... and on the sample clock the beats after the pause moved by exactly the time held.
    EXPECT_EQ(log.samples[k], entry + offset + (k < beforePause ? 0 : held));
  }
  EXPECT_EQ(log.entries, 1);
  EXPECT_EQ(log.exits, 0);
}

TEST_F(MusicClockTest, ExitCueEndsThePieceAtItsActiveDuration) {
  mc->StartMusic(Phase::NOOB);
  StepSeconds(44.0);  // 66 beats at 93.7 = 42.26 s
  EXPECT_EQ(log.entries, 1);
  EXPECT_EQ(log.exits, 1);
  // Beats cover the active duration only: entry cue up to, not including, the exit cue.
  ASSERT_EQ(log.samples.size(), 64u);
  EXPECT_EQ(log.positionMs.back(), static_cast<int32_t>(BeatOffset(63) / 48));
  // 64 beats from the entry cue to the exit cue: 1967129 samples, 40981 whole milliseconds.
  EXPECT_EQ(log.activeMs, static_cast<int32_t>(BeatOffset(64) / 48));
}

}  // namespace
