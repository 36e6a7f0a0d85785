#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/SoundRenderer.h"
#include "platform/sound/StemMixer.h"
#include "platform/sound/StemObserver.h"
#include "platform/sound/SynthChannels.h"

namespace platform::sound {

// The sound of the bank's pieces: one FluidSynth synthesizer playing a General MIDI SoundFont
// (SynthChannels: sample-exact note starts on its channels) and a small mixer after it
// (StemMixer: a gain per stem, the bus effects, a limiter). This class follows the sequencer's
// cues: a piece that starts gets a mixer stem per stem of the bank, a note goes to its stem's
// channels, a pause, resume or stop fades the piece's stems.
//
// Every note comes out exactly at its sample plus 64 frames, the renderer's fixed latency
// (latencyFrames(), which the outputs count as part of theirs). At 90 beats per minute every
// 16th note is 8000 frames (125 blocks) apart and a stem needs one channel; at 100, 7200 frames
// (112.5 blocks), two; "Song_3" at 132 uses 27 channels at its busiest.
//
// Threads: Load and SetBank on the main thread before a device starts; OnCue and Render on the
// thread that advances the clock. Those two allocate nothing and take no lock (the synthesizer
// is made with its thread-safe API off, since one thread owns it), which bench_sound checks.
class SynthRenderer final : public SoundRenderer {
 public:
  static constexpr int64_t kLatencyFrames = SynthChannels::kBlockFrames;
  static constexpr int kGroups = SynthChannels::kGroups;
  static constexpr int kPolyphony = SynthChannels::kPolyphony;
  static constexpr int64_t kChunkFrames = StemMixer::kChunkFrames;
  static constexpr int64_t kRampFrames = StemMixer::kRampFrames;
  static constexpr float kLimitThreshold = StemMixer::kLimitThreshold;
  static constexpr int kMaxBuses = StemMixer::kMaxBuses;
  static constexpr int kMaxStemInstances = StemMixer::kMaxStems;

  struct Stats {
    uint64_t notes = 0;
    uint64_t shiftedNotes = 0;  // no free channel had the delay: played on the nearest one
    uint64_t droppedNotes = 0;  // no channel at all
    int maxVoices = 0;
    int maxGroups = 0;  // channels in use at once
    float peak = 0;     // largest sample written, after the limiter
    int64_t limitedFrames = 0;
  };

  SynthRenderer() {
    for (auto& stems : voiceStems_) stems.fill(-1);
  }
  SynthRenderer(const SynthRenderer&) = delete;
  SynthRenderer& operator=(const SynthRenderer&) = delete;

  // /usr/share/sounds/sf2/TimGM6mb.sf2, from the Debian package timgm6mb-soundfont.
  static std::string DefaultSoundFont();
  // Makes the synthesizer and loads the SoundFont (an empty path: the default). On failure logs
  // one line that names the fix and returns false; the renderer then renders silence.
  bool Load(const std::string& soundFontPath = "");
  bool loaded() const { return channels_.loaded(); }
  const std::string& soundFont() const { return soundFont_; }

  // Not owned; null detaches. Set it before the device starts.
  void SetStemObserver(StemObserver* observer) { observer_ = observer; }
  // The counts so far. Read it on the thread that renders, or while nothing renders.
  const Stats& stats() const;

  void SetBank(const SoundBank* bank) override;
  void OnCue(const SequencerCue& cue) override;
  void Render(int64_t firstSample, int64_t frames, float* out,
              std::span<const float> parameters) override;
  int64_t latencyFrames() const override { return kLatencyFrames; }

  // The cutoff the "Power_Up"-style low-pass uses at a parameter value of 0..100.
  static float LowPassCutoff(float value) { return StemMixer::LowPassCutoff(value); }

 private:
  void ResetTimeline(int64_t origin);
  void StartNote(const SequencerCue& cue);
  void DetachVoice(int voice);

  SynthChannels channels_;
  StemMixer mixer_;
  std::string soundFont_;
  const SoundBank* bank_ = nullptr;
  // Per piece and stem: the program to select (a missing one falls back to 0).
  std::vector<std::vector<int>> programs_;
  StemObserver* observer_ = nullptr;
  mutable Stats stats_;

  bool started_ = false;
  int64_t origin_ = 0;     // output clock of synthesizer time 0 (plus the latency)
  int64_t outputEnd_ = 0;  // next output clock to render
  // Per sequencer voice and stem: its mixer stem, or -1.
  std::array<std::array<int32_t, SoundBank::kMaxStems>, SoundBank::kMaxVoices> voiceStems_{};
};

}  // namespace platform::sound
