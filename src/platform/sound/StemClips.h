#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundBank.h"

namespace platform::sound {

// One stem of one piece rendered ahead of time, dry: its own channels' sound before the stem's
// gain, the bus effects and the limiter, sample for sample as SynthRenderer plays it from the
// piece's start. Frame i is the stem's sound of piece position i (the renderer's latency
// already taken off), so a voice at position p plays frame p.
//
// A piece that ends holds its whole life: the start, the active part, the tail and whatever
// still rings after the tail (up to kMaxRingFrames). A looping piece holds its first pass up to
// the exit cue and, after it, the ring of that pass's last notes (at most one pass long). Pass
// k >= 1 at position p (entry <= p < exit) sounds as the first pass at p plus the ring at
// p - entry, the notes of the last pass still sounding into this one:
//
//   pass 0:  [ start .. entry | entry ............ exit ] [ ring ]
//   pass 1:                   [ entry ............ exit ]
//                           +  [ ring ]
//
// Sample values are linear in the stereo frames, so summing the ring in is exact up to what
// the synthesizer does across voices (a drum struck in the new pass cutting the old stroke).
//
// Frames are 16-bit (full scale 32767): the bank's ~1,700 s of stems take 2 bytes a sample
// where floats would take 4, which matters in a browser tab, and the quantization sits at
// -96 dBFS, far under the compressed files' own noise. A stem whose sides are within -30 dB
// of each other (most General MIDI instruments sit in the middle) is kept mono: `right` is
// then empty and `left` plays on both sides.
struct StemClip {
  static constexpr int64_t kMaxRingFrames = 8 * kSampleRate;
  static constexpr float kScale = 32767.0f;
  // Mono when the side signal's energy is below this share of the stem's.
  static constexpr double kMonoSideShare = 1e-3;

  std::vector<int16_t> left, right;  // right: the same length as left, or empty (mono)

  int64_t frames() const { return static_cast<int64_t>(left.size()); }
  bool mono() const { return right.empty(); }
  // Sets the clip from float frames (clamped to full scale), mono when the sides allow it
  // (kMonoSideShare) unless `keepStereo`.
  void Assign(const std::vector<float>& l, const std::vector<float>& r, bool keepStereo = false);
  static int16_t ToSample(float v);

  // The clip's timeline: a voice at `position` of pass `pass` is this far into it. A piece
  // that ends has one pass: its positions are the timeline.
  static int64_t Timeline(const SoundBank::Piece& piece, int32_t pass, int64_t position);
  // Adds frames t .. t + count of the timeline (see above) into left and right.
  void AddTimeline(const SoundBank::Piece& piece, int64_t t, int64_t count, float* outLeft,
                   float* outRight) const;
  // Whether anything is left to hear from timeline `t` on (a loop: always).
  bool SoundsAfter(const SoundBank::Piece& piece, int64_t t) const {
    return piece.loop || t < frames();
  }

  // The file name of a clip in the page's data: "<piece>.<stem>.opus".
  static std::string FileName(const SoundBank& bank, int piece, int stem);
};

// Renders every stem of `piece` as StemClip describes, with the native synthesizer on
// `soundFont` (empty: SynthRenderer's default). False (logged, naming the fix) when the
// SoundFont cannot be loaded. Native builds only: the browser build's synthesizer is silent.
bool RenderStemClips(const SoundBank& bank, int piece, const std::string& soundFont,
                     std::vector<StemClip>& clips);

}  // namespace platform::sound
