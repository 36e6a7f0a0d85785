#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sound/OwnedSound.h"
#include "platform/sound/Sequencer.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/sound/StemClips.h"
#include "platform/sound/StemMixer.h"
#include "platform/sound/StemObserver.h"

namespace platform::sound {

// The bank's music from stems rendered ahead of time (StemClip), for where no synthesizer
// runs (the browser). It follows the same cues as SynthRenderer and plays through the same
// StemMixer, so the stems' gains, their 10 ms ramps, the fades of a pause or a stop, the
// "Power_Up" low-pass and the limiter are the desktop's, on the same samples: a piece that
// starts at clock c plays clip frame 0 as the sound of sample c, at output c + 64 (the same
// fixed latency as the synthesizer's, so the outputs' release gates are unchanged).
//
// Each mixer stem reads its clip along the clip's timeline from the sample its voice started
// or resumed at; a pause or a stop fades it and then cuts it, a piece that ends plays its
// clip's ring out. Notes are not needed (the clips hold them), nor are the loop's cues: a
// looping voice's timeline runs on through its passes.
//
// Threads: SetClips, Adopt and SetBank on the main thread before a device starts; OnCue and
// Render on the thread that advances the clock, where nothing allocates or locks. PrepareClip
// allocates: in the browser, where one thread does everything, clips arrive while the music
// plays; elsewhere give them before the device starts.
class StemPlayback final : public SoundRenderer, private OwnedSound {
 public:
  static constexpr int64_t kLatencyFrames = SynthChannels::kBlockFrames;

  // The clip of (piece, stem), resized to `frames` (one channel when `mono`) and cleared, for
  // the caller to fill (the browser converts its decoded audio straight in). Null for a piece
  // or stem out of range. A clip that arrives while its piece plays joins it where it is.
  // `paged` (with UsePages, for a piece that ends): in pages of the pool, null (the clip left
  // empty) while the pool has too few free.
  StemClip* PrepareClip(int piece, int stem, int64_t frames, bool mono, bool paged = false);
  // Paged clips take their pages from a pool of at most `limitPages` (set once, before any).
  void UsePages(int64_t limitPages);
  const ClipPages* pages() const { return pages_.get(); }
  // Gives back the pages of paged clips that every mixer stem reading them has played, a
  // second behind (a pause's fade reads a little on, and its resume starts where it held).
  // On the thread that renders, between Renders; allocates nothing.
  void GiveBackPlayed();
  // Whether a mixer stem reads a paged clip of `piece` where its page was given back (the
  // piece started again from its start): its clips must be made again.
  bool LacksPlayed(int piece) const;
  // The clip of (piece, stem), or null when it was never given.
  StemClip* FindClip(int piece, int stem);
  // Replaces the clips (a test's or a tool's own).
  void SetClips(std::vector<std::vector<StemClip>> clips) { clips_ = std::move(clips); }
  // Whether a mixer stem still reads (or waits for) a clip of `piece`: it plays, rings out or
  // fades; a stem cut by a pause reads nothing until its Resumed.
  bool ReadsPiece(int piece) const;
  // Frees the clips of `piece` (their memory goes back to the allocator) unless a mixer stem
  // still reads them: false then, and nothing changes. A piece that starts again without its
  // clips waits for them as a late clip does (PrepareClip). On the thread that renders,
  // between Renders (the browser's one thread: at any point of its frame).
  bool FreeClips(int piece);
  // The clips' samples in bytes, over every piece (a paged clip's pages it holds).
  int64_t clipBytes() const;

  // Picks up what the sequencer already plays (a renderer attached in the middle of a run, as
  // the browser's sound that starts on the first touch): each active voice's stems, at its
  // position, from clock sample `sequencer.clock()` on; a paused voice waits for its Resumed.
  void Adopt(const Sequencer& sequencer);

  void SetStemObserver(StemObserver* observer) { observer_ = observer; }
  float peak() const { return mixer_.peak(); }

  void SetBank(const SoundBank* bank) override;
  void OnCue(const SequencerCue& cue) override;
  void Render(int64_t firstSample, int64_t frames, float* out,
              std::span<const float> parameters) override;
  int64_t latencyFrames() const override { return kLatencyFrames; }

 private:
  // Where one mixer stem reads its clip: timeline frame `timeline` comes out at output `at`.
  struct Reading {
    bool on = false;
    bool attached = false;  // its voice still plays the piece
    int32_t piece = -1;
    int32_t stem = -1;
    int64_t at = 0;
    int64_t timeline = 0;
  };
  // The reading's clip, or null while it has none (yet).
  const StemClip* ClipOf(const Reading& r) const;
  // How far the reading is along its clip's timeline (what it reads next).
  int64_t TimelineNow(const Reading& r) const;
  void Release(StemClip& clip);

  int StartStems(const SequencerCue& cue);
  void Read(int instance, const SequencerCue& cue);
  void DetachVoice(int voice);

  // OwnedSound: the mixer's view of the clips.
  int channelsOf(int owner) const override;
  void AddOwned(int owner, int64_t mix0, int64_t frames, float* left, float* right) const override;
  void Silence(int owner) override;

  StemMixer mixer_;
  const SoundBank* bank_ = nullptr;
  std::vector<std::vector<StemClip>> clips_;  // per piece, per stem
  std::unique_ptr<ClipPages> pages_;
  StemObserver* observer_ = nullptr;
  int64_t outputEnd_ = 0;  // the next output to render
  std::array<Reading, StemMixer::kMaxStems> readings_{};
  // Per sequencer voice and stem: its mixer stem, or -1.
  std::array<std::array<int32_t, SoundBank::kMaxStems>, SoundBank::kMaxVoices> voiceStems_{};
};

}  // namespace platform::sound
