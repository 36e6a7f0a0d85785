#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/GainRamp.h"
#include "platform/sound/PeakLimiter.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/sound/StateVariableLowPass.h"
#include "platform/sound/StemObserver.h"

struct _fluid_synth_t;
struct _fluid_hashtable_t;
struct _fluid_voice_t;

namespace platform::sound {

// The sound of the bank's pieces: one FluidSynth synthesizer playing a General MIDI SoundFont,
// and a small mixer after it (a gain per stem, the bus effects, a limiter).
//
// Exact note starts. FluidSynth renders in blocks of 64 frames and starts a note at the first
// block it renders after the note-on, so a note due mid-block would sound up to 63 frames
// (1.3 ms) late. Here the synthesizer runs 64 frames behind the output, and each of its 64 MIDI
// channels writes to an output group of its own that the mixer reads back through a delay of
// 64 to 128 frames. A note due at sample s goes to a channel whose delay is
//
//   delay = (s + 64) - (start of the synthesizer's next block)
//
// so its first frame comes out exactly at s + 64: the renderer's fixed latency
// (latencyFrames(), which the outputs count as part of theirs). Channels are lent per
// (stem, delay) and taken back once their last voice has ended. At 90 beats per minute every
// 16th note is 8000 frames (125 blocks) apart and a stem needs one channel; at 100, 7200 frames
// (112.5 blocks), two; "Song_3" at 132 uses 27 channels at its busiest. A melodic note stops at
// the block nearest its end (at most 32 frames, 0.7 ms, off); drums ring out, as drums do, and a
// new stroke of the same drum (or a closed hi-hat over an open one) cuts the last.
//
// The mixer. A stem's channels sum into the stem, which takes its instrument parameter's gain,
// (value / 100) squared (-12 dB at 50, silence at 0), ramped over 10 ms from the sound of the
// sample at which the game changed it; the stem's "gainDb" trims it. A pause or a stop fades
// the voice's stems out over 10 ms and then silences their channels. Stems sum into their bus; a
// bus with a volume parameter scales it the same way; a bus with a low-pass parameter
// ("Power_Up" on "Songs") sweeps a low-pass from 22 kHz at 100 down to 300 Hz at 0,
// exponentially in between (7.9 kHz at 75, 2.6 kHz at 50), gliding with a 60 ms time constant,
// and is out of the path while it rests at 100. The buses sum into the mix, and a peak limiter
// at -1 dBFS guarantees that nothing leaves above full scale.
//
// Threads: Load and SetBank on the main thread before a device starts; OnCue and Render on the
// thread that advances the clock. Those two allocate nothing and take no lock (the synthesizer
// is made with its thread-safe API off, since one thread owns it), which bench_sound checks.
class SynthRenderer final : public SoundRenderer {
 public:
  static constexpr int64_t kLatencyFrames = 64;  // one FluidSynth block
  static constexpr int kGroups = 64;             // MIDI channels, each its own output group
  static constexpr int kPolyphony = 128;
  static constexpr int64_t kChunkFrames = 512;      // the mixer's largest stretch
  static constexpr int64_t kRampFrames = 480;       // 10 ms
  static constexpr float kLimitThreshold = 0.891f;  // -1 dBFS
  static constexpr int kMaxBuses = 8;
  static constexpr int kMaxStemInstances = 64;

  struct Stats {
    uint64_t notes = 0;
    uint64_t shiftedNotes = 0;  // no free channel had the delay: played on the nearest one
    uint64_t droppedNotes = 0;  // no channel at all
    int maxVoices = 0;
    int maxGroups = 0;  // channels in use at once
    float peak = 0;     // largest sample written, after the limiter
    int64_t limitedFrames = 0;
  };

  SynthRenderer();
  ~SynthRenderer() override;
  SynthRenderer(const SynthRenderer&) = delete;
  SynthRenderer& operator=(const SynthRenderer&) = delete;

  // /usr/share/sounds/sf2/TimGM6mb.sf2, from the Debian package timgm6mb-soundfont.
  static std::string DefaultSoundFont();
  // Makes the synthesizer and loads the SoundFont (an empty path: the default). On failure logs
  // one line that names the fix and returns false; the renderer then renders silence.
  bool Load(const std::string& soundFontPath = "");
  bool loaded() const { return synth_ != nullptr; }
  const std::string& soundFont() const { return soundFont_; }

  // Not owned; null detaches. Set it before the device starts.
  void SetStemObserver(StemObserver* observer) { observer_ = observer; }
  const Stats& stats() const { return stats_; }

  void SetBank(const SoundBank* bank) override;
  void OnCue(const SequencerCue& cue) override;
  void Render(int64_t firstSample, int64_t frames, float* out,
              std::span<const float> parameters) override;
  int64_t latencyFrames() const override { return kLatencyFrames; }

  // The cutoff the "Power_Up"-style low-pass uses at a parameter value of 0..100.
  static float LowPassCutoff(float value);

 private:
  static constexpr int kHistoryFrames = 1024;  // per group: 64 + 128 + a chunk, rounded up
  static constexpr int kMaxNoteOffs = 1024;

  // One stem of one played piece. Outlives its voice while its notes still ring.
  struct StemInstance {
    bool used = false;
    int32_t voice = -1;  // -1 once the voice finished or moved on to another piece
    int32_t piece = -1;
    int32_t stem = -1;
    int32_t bus = -1;
    int32_t parameter = -1;
    bool drums = false;
    int program = 0;
    float trim = 1;  // the stem's gainDb, as a factor
    GainRamp level;
    int64_t levelAt = -1;  // output clock at which a pending level change starts
    float levelTo = 1;
    GainRamp fade;
    int64_t fadeAt = -1;  // output clock at which a pending fade starts
    float fadeTo = 1;
    bool silenceAfterFade = false;
    int groups = 0;  // channels it owns
  };
  struct Group {
    int32_t owner = -1;  // stem instance
    int32_t delay = 0;   // frames between the synthesizer and the output
    float* left = nullptr;
    float* right = nullptr;
  };
  struct NoteOff {
    int64_t synthTime;  // a block start
    int32_t group;
    uint32_t serial;
    uint8_t key;
  };

  void ResetTimeline(int64_t origin);
  void StartNote(const SequencerCue& cue);
  int FindGroup(int instance, int delay);
  void AssignGroup(int group, int instance, int delay);
  void FreeGroup(int group);
  void SilenceInstance(int instance);
  void DetachVoice(int voice);
  void RenderChunk(int64_t first, int64_t frames, float* out, std::span<const float> parameters);
  void AdvanceSynth(int64_t until);
  void ReclaimGroups();
  void MixInstance(int instance, int64_t first, int64_t frames, std::span<const float> params);
  float ParameterGain(int parameter, std::span<const float> params) const;

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  int soundFontId_ = -1;
  std::string soundFont_;
  const SoundBank* bank_ = nullptr;
  // Per piece and stem: the program to select (a missing one falls back to 0).
  std::vector<std::vector<int>> programs_;
  StemObserver* observer_ = nullptr;
  Stats stats_;

  bool started_ = false;
  int64_t origin_ = 0;     // output clock of synthesizer time 0 (plus the latency)
  int64_t outputEnd_ = 0;  // next output clock to render
  int64_t synthPos_ = 0;   // frames taken from the synthesizer so far

  std::array<Group, kGroups> groups_{};
  std::array<StemInstance, kMaxStemInstances> instances_{};
  // Per sequencer voice and stem: its instance, or -1.
  std::array<std::array<int32_t, SoundBank::kMaxStems>, SoundBank::kMaxVoices> voiceStems_{};
  std::vector<float> history_;       // kGroups x (left, right) x kHistoryFrames
  std::vector<NoteOff> noteOffs_;    // capacity kMaxNoteOffs, unordered
  std::vector<uint32_t> keySerial_;  // kGroups x 128: the newest note per channel and key
  uint32_t nextSerial_ = 1;
  std::vector<_fluid_voice_t*> voiceList_;
  std::array<bool, kGroups> channelBusy_{};

  // Mixer scratch, planar, kChunkFrames each.
  std::vector<float> stemL_, stemR_;
  std::array<std::vector<float>, kMaxBuses> busL_, busR_;
  std::array<bool, kMaxBuses> busUsed_{};
  std::vector<float> mixL_, mixR_;
  std::vector<float*> fluidOut_;  // 2 x kGroups pointers for one synthesizer call
  std::array<GainRamp, kMaxBuses> busLevel_;
  std::array<float, kMaxBuses> busSweep_{};     // smoothed low-pass parameter, 0..100
  std::array<bool, kMaxBuses> busFiltering_{};  // off while the sweep rests at 100
  std::array<StateVariableLowPass, kMaxBuses> busFilter_{};
  PeakLimiter limiter_{kLimitThreshold, 0.1f, 48000.0f};
};

}  // namespace platform::sound
