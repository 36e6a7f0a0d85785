#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/GainRamp.h"
#include "platform/sound/OwnedSound.h"
#include "platform/sound/PeakLimiter.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/StateVariableLowPass.h"
#include "platform/sound/StemObserver.h"
#include "platform/sound/SynthChannels.h"

namespace platform::sound {

// The mix after the synthesizer's channels (or any other OwnedSound: the browser's stems
// rendered ahead of time): a gain per stem, the bus effects, a limiter.
//
// A stem's channels sum into the stem, which takes its instrument parameter's gain, (value /
// 100) squared (-12 dB at 50, silence at 0), ramped over 10 ms from the sound of the sample at
// which the game changed it; the stem's "gainDb" trims it. A pause or a stop fades the stem
// out over 10 ms and then silences its channels. Stems sum into their bus; a bus with a volume
// parameter scales it the same way; a bus with a low-pass parameter ("Power_Up" on "Songs")
// sweeps a low-pass from 22 kHz at 100 down to 300 Hz at 0, exponentially in between (7.9 kHz
// at 75, 2.6 kHz at 50), gliding with a 60 ms time constant, and is out of the path while it
// rests at 100. The buses sum into the mix, and a peak limiter at -2 dBFS guarantees that
// nothing leaves above full scale, and keeps the peaks between samples under -1 dBTP.
//
// Runs on the rendering thread; allocates nothing after construction.
class StemMixer {
 public:
  static constexpr int64_t kChunkFrames = 512;      // the largest stretch Mix takes
  static constexpr int64_t kRampFrames = 480;       // 10 ms
  static constexpr float kLimitThreshold = 0.794f;  // -2 dBFS
  static constexpr int kMaxBuses = 8;
  static constexpr int kMaxStems = SynthChannels::kMaxOwners;

  // One stem of one played piece. Outlives its voice while its notes still ring. Its index is
  // the owner of its synthesizer channels.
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
  };

  StemMixer();

  // Forgets every stem; buses and parameters from now on are `bank`'s (null: none).
  void SetBank(const SoundBank* bank);
  // A free stem, cleared and marked used, or -1 when all kMaxStems are taken.
  int Allocate();
  // Allocate, set up as stem `stem` of `piece` (index `pieceIndex` in the bank) played by
  // `voice`: its bus, parameter, trim, and its level at the parameter's default (the engine
  // starts every piece with its instruments there). -1 when all are taken.
  int StartStem(int voice, int pieceIndex, const SoundBank::Piece& piece, int stem);
  // From output sample `at` stem `i` fades out over kRampFrames and then has its channels
  // silenced (a pause, a stop), or fades back in (a resume).
  void FadeFrom(int i, int64_t at, bool out);
  // Stem `i` at full level at once, no fade pending: a stem silenced while paused resumes with
  // the attack of its next sound.
  void Unfade(int i);
  StemInstance& instance(int i) { return instances_[static_cast<size_t>(i)]; }
  // Frees the stems whose voice is gone, whose channels are all back and that wait for no
  // ramp.
  void ReleaseIdle(const OwnedSound& channels);
  // Mixes output frames first .. first + frames (at most kChunkFrames; mix time `mix0` for
  // the channels) and adds them to `out` when it is not null.
  void Mix(int64_t first, int64_t frames, int64_t mix0, float* out,
           std::span<const float> parameters, OwnedSound& channels, StemObserver* observer);

  // (value - min) / (max - min) squared: the gain of a parameter at its value in `params`.
  float ParameterGain(int parameter, std::span<const float> params) const;
  // The cutoff the low-pass sweep uses at a parameter value of 0..100.
  static float LowPassCutoff(float value);

  float peak() const { return peak_; }  // largest sample written, after the limiter
  int64_t limitedFrames() const { return limitedFrames_; }

 private:
  void MixStem(int instance, int64_t first, int64_t frames, int64_t mix0,
               std::span<const float> params, OwnedSound& channels, StemObserver* observer);

  const SoundBank* bank_ = nullptr;
  std::array<StemInstance, kMaxStems> instances_{};
  // Scratch, planar, kChunkFrames each.
  std::vector<float> stemL_, stemR_;
  std::array<std::vector<float>, kMaxBuses> busL_, busR_;
  std::array<bool, kMaxBuses> busUsed_{};
  std::vector<float> mixL_, mixR_;
  std::array<GainRamp, kMaxBuses> busLevel_;
  std::array<bool, kMaxBuses> busLevelSet_{};   // busLevel_ has had a value since SetBank
  std::array<float, kMaxBuses> busSweep_{};     // smoothed low-pass parameter, 0..100
  std::array<bool, kMaxBuses> busFiltering_{};  // off while the sweep rests at 100
  std::array<StateVariableLowPass, kMaxBuses> busFilter_{};
  PeakLimiter limiter_{kLimitThreshold, 0.1f, 48000.0f};
  float peak_ = 0;
  int64_t limitedFrames_ = 0;
};

}  // namespace platform::sound
