#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/sound/SoundEngine.h"
#include "support/EngineFixture.h"

// A small bank whose numbers are easy to check by hand:
//   "Slow": 90 bpm, 4/4, entry at its start, exit after 16 beats, 2 beats of tail;
//           a beat is exactly 32000 samples.
//   "Odd":  93.7 bpm, 3/4, entry cue 2 beats in, exit 6000 beats later (over an hour);
//           a beat is 30736.39... samples, so no step size divides it.
//   count-ins of 4 beats at each tempo that report only their exit, picked by the switch "Song".
inline nlohmann::json SoundTestBank() {
  return nlohmann::json::parse(R"({
    "version": 1,
    "parameters": [{"name": "Drums_Volume"}, {"name": "Lead_Volume"}, {"name": "Power_Up"}],
    "switches": [{"name": "Song", "states": ["Slow", "Odd"], "default": "Slow"}],
    "buses": [{"name": "Songs", "voices": 1, "lowpass": "Power_Up"}, {"name": "CountIn"},
              {"name": "Effects", "voices": 2}],
    "pieces": [
      {"name": "Slow", "bus": "Songs", "tempo": 90, "beatsPerBar": 4, "exitCueBeats": 16,
       "tailBeats": 2,
       "stems": [{"name": "Drums", "parameter": "Drums_Volume", "drums": true,
                  "notes": [[0, 36, 2, 100], [6, 38, 2, 90]]},
                 {"name": "Lead", "parameter": "Lead_Volume", "program": 80, "patternBars": 2,
                  "notes": [[3, 72, 4, 90]]}]},
      {"name": "Odd", "bus": "Songs", "tempo": 93.7, "beatsPerBar": 3, "entryCueBeats": 2,
       "exitCueBeats": 6002},
      {"name": "CountIn_Slow", "bus": "CountIn", "tempo": 90, "beatsPerBar": 4,
       "exitCueBeats": 4, "reports": ["exit"]},
      {"name": "CountIn_Odd", "bus": "CountIn", "tempo": 93.7, "beatsPerBar": 4,
       "exitCueBeats": 4, "reports": ["exit"]},
      {"name": "Blip", "bus": "Effects", "tempo": 120, "beatsPerBar": 1, "exitCueBeats": 1}
    ],
    "events": [
      {"name": "Slow", "actions": [{"do": "play", "piece": "Slow"}]},
      {"name": "Odd", "actions": [{"do": "play", "piece": "Odd"}]},
      {"name": "Pause_Songs", "actions": [{"do": "pause", "bus": "Songs"}]},
      {"name": "Resume_Songs", "actions": [{"do": "resume", "bus": "Songs"}]},
      {"name": "Stop_Songs", "actions": [{"do": "stop", "bus": "Songs"},
                                         {"do": "stop", "bus": "CountIn"}]},
      {"name": "Play_Countdown", "actions": [{"do": "play", "switch": "Song",
        "pieces": {"Slow": "CountIn_Slow", "Odd": "CountIn_Odd"}}]},
      {"name": "Play_Blip", "actions": [{"do": "play", "piece": "Blip"}]}
    ]
  })");
}

// Samples per beat at 93.7 bpm, and the sample of beat k of "Odd" (from its start), worked
// out in long double rather than in the engine's integers: 28800000 / 937 never has a
// fractional part near one half (937 is odd), so the rounding is unambiguous.
inline int64_t OddBeatSample(int64_t k) {
  const long double perBeat = 60.0L * 48000.0L / 93.7L;
  return std::llround(2 * perBeat) + std::llround(static_cast<long double>(k) * perBeat);
}

// One delivered callback.
struct Heard {
  platform::sound::CallbackKind kind;
  int64_t sample;
  platform::sound::MusicSyncInfo sync;
  std::string cookie;
};

// Engine fixture plus a sound engine loaded with SoundTestBank, attached to the World, and a
// recorder for callbacks.
class SoundFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    sound = std::make_unique<platform::sound::SoundEngine>();
    ASSERT_TRUE(sound->LoadBankText(SoundTestBank().dump(), "test bank"));
    sound->AttachTo(world());
  }
  void TearDown() override {
    sound.reset();
    EngineFixture::TearDown();
  }

  // A callback that records what it hears in `heard`.
  platform::sound::SoundCallback Recorder() {
    return [this](platform::sound::CallbackKind kind, const platform::sound::CallbackInfo& info) {
      heard.push_back({kind, info.sample, info.sync, info.cookie ? *info.cookie : ""});
    };
  }
  std::vector<Heard> HeardOf(platform::sound::CallbackKind kind) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.kind == kind) out.push_back(h);
    return out;
  }
  // Advances in steps of `step` samples, delivering after each, until the clock reaches `until`.
  void RunTo(int64_t until, int64_t step) {
    while (sound->clock() < until) {
      sound->Advance(std::min(step, until - sound->clock()));
      sound->DeliverCallbacks();
    }
  }

  std::unique_ptr<platform::sound::SoundEngine> sound;
  std::vector<Heard> heard;
};
