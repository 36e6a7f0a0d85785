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
  static constexpr int64_t kPageFrames = 1 << 15;  // of a paged clip (ClipPages): 0.68 s
  static constexpr float kScale = 32767.0f;
  // Mono when the side signal's energy is below this share of the stem's.
  static constexpr double kMonoSideShare = 1e-3;

  std::vector<int16_t> left, right;  // right: the same length as left, or empty (mono)
  // A paged clip (a piece that ends, in the browser: see ClipPages) holds its frames in pages
  // instead: frame i of channel c at pages[c][i / kPageFrames][i % kPageFrames]; pages[1] empty
  // when mono. A null page has been given back (already played) and reads as silence.
  std::vector<int16_t*> pages[2];
  int64_t pagedFrames = 0;

  bool paged() const { return !pages[0].empty(); }
  int64_t frames() const { return paged() ? pagedFrames : static_cast<int64_t>(left.size()); }
  bool mono() const { return paged() ? pages[1].empty() : right.empty(); }
  // Where frame `at` of channel 0 (left or only) or 1 (right) is, and in `run` how many frames
  // follow it there (to the end of its page, or of the clip): for the browser to fill the clip.
  // Null with run 0 out of range; null with the run of frames to skip in a page given back (a
  // clip that arrived while its piece played: its reader has gone past them).
  int16_t* Samples(int channel, int64_t at, int64_t& run);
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

// Pages of kPageFrames 16-bit samples for paged clips, made in blocks that are never freed and
// handed out again and again: the browser's songs take the pages the song before gave back,
// and a song gives back the pages it has played as it goes, so the next one is made ahead while
// it plays and the heap never holds more than `limit` pages of songs.
class ClipPages {
 public:
  static constexpr int64_t kBlockPages = 64;  // made at a time: 4 MiB

  explicit ClipPages(int64_t limit = 0) : limit_(limit) {}
  ClipPages(const ClipPages&) = delete;
  ClipPages& operator=(const ClipPages&) = delete;

  // A page (its samples as the last holder left them), or null when `limit` pages are out.
  int16_t* Take();
  void Give(int16_t* page);
  // Whether `count` more pages can be taken now.
  bool CanTake(int64_t count) const;
  int64_t limit() const { return limit_; }
  int64_t taken() const { return made_ - static_cast<int64_t>(free_.size()); }
  int64_t made() const { return made_; }

 private:
  int64_t limit_;
  int64_t made_ = 0;
  std::vector<std::vector<int16_t>> blocks_;
  std::vector<int16_t*> free_;
};

// Renders every stem of `piece` as StemClip describes, with the native synthesizer on
// `soundFont` (empty: SynthRenderer's default). False (logged, naming the fix) when the
// SoundFont cannot be loaded. Native builds only: the browser build's synthesizer is silent.
bool RenderStemClips(const SoundBank& bank, int piece, const std::string& soundFont,
                     std::vector<StemClip>& clips);

}  // namespace platform::sound
