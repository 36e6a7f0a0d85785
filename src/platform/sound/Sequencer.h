#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "platform/sound/SequencerCue.h"
#include "platform/sound/SequencerListener.h"
#include "platform/sound/SoundBank.h"

namespace platform::sound {

// The music's clock and its voices. The clock counts sample frames at 48 kHz and moves only by
// Advance(frames); a voice plays one piece of the bank and tells, through the listener, each cue
// of the piece at its exact sample: entry, bars, beats, exit, the end of the tail, and (when
// asked for, for a renderer) every note of every stem.
//
// Cues are placed from the piece's own position, never by adding up beat lengths, so they do
// not drift: beat k of a voice lands k * 60 * 48000 / tempo samples (rounded once) after the
// sample of its entry cue, plus any time the voice spent paused, whatever the sizes of the
// steps that carried the clock there. A step never splits a cue from its sample: cues in
// [clock, clock + frames) are told during Advance, a cue at clock + frames in the next call.
//
// At one sample, the voice started first tells all its cues first. Within a voice the order is
// Entry, Bar, Beat, notes, then Exit and Finished; a loop's Exit comes before the Entry of its
// next pass, at the same sample. A count-in's Exit (resumesBusAtExit) comes before the Resumed
// of the pieces it counted in, at the same sample.
class Sequencer {
 public:
  static constexpr int kMaxVoices = SoundBank::kMaxVoices;

  struct Voice {
    enum class Stage : uint8_t { Entry, Beats, Tail };
    bool active = false;
    bool paused = false;
    int32_t piece = -1;
    PlayingId playingId = 0;
    uint64_t serial = 0;   // start order
    int64_t position = 0;  // samples from the piece's start
    int32_t pass = 0;
    Stage stage = Stage::Entry;
    int64_t nextBeat = 0;  // beats since the entry cue
    bool barTold = false;  // the Bar of nextBeat was told; its Beat is next
    std::array<int64_t, SoundBank::kMaxStems> noteRound{};  // pattern repetitions done
    std::array<int32_t, SoundBank::kMaxStems> noteIndex{};  // next note in the pattern
  };

  // Forgets every voice without telling cues (a new bank means a new sound project).
  void SetBank(const SoundBank* bank);
  void SetListener(SequencerListener* listener) { listener_ = listener; }
  // Notes cost a little work per note; only a renderer needs them.
  void SetNotesWanted(bool wanted) {
    notesWanted_ = wanted;
    Changed();
  }

  // Whether the listener hears OnSpan (on by default). Off, a step of the clock with no cue in
  // it makes no call at all: the engine needs the spans only to render.
  void SetSpansWanted(bool wanted) { spansWanted_ = wanted; }

  int64_t clock() const { return clock_; }

  // Starts `piece` at its start, at the current clock. If its bus is full, the oldest voice of
  // the bus is stopped first. Returns the voice, or -1 with no bank or an unknown piece.
  int Play(int piece, PlayingId id);
  void Stop(int voice);
  void Pause(int voice);
  void Resume(int voice);
  void StopBus(int bus);
  void PauseBus(int bus);
  void ResumeBus(int bus);

  void Advance(int64_t frames) {
    // Inline, the common step: no cue in [clock, clock + frames) (a cue at clock + frames is
    // the next call's). At 120 BPM and 60 Hz that is 29 frames of 30.
    if (frames > 0 && nextCue_ > clock_ && frames <= nextCue_ - clock_) {
      MoveOn(frames);
      return;
    }
    AdvanceThroughCues(frames);
  }

  const Voice& voice(int index) const { return voices_[static_cast<size_t>(index)]; }
  // Voices [voiceSpan(), kMaxVoices) have never played since the last SetBank: inactive and as
  // a Voice{} starts. A game plays two or three voices of 16, so the per-sample-span loops and
  // the engine's copy of the voices stop here.
  int voiceSpan() const { return span_; }
  // Counts the changes to the voices other than a running voice's position moving on with the
  // clock: plays, stops, pauses, resumes and every cue told (a loop's Exit moves its position
  // back). Between two equal counts every running voice moved exactly as far as the clock, so
  // a copy of the voices taken at clock C reads as position + (clock - C) later on.
  uint64_t changes() const { return changes_; }
  // The newest active voice on the bus (paused or not), or -1.
  int NewestOnBus(int bus) const;

 private:
  enum class Due : uint8_t { Entry, Bar, Beat, Note, Exit, End };
  struct Next {
    int64_t position;
    Due what;
    int32_t stem;
  };
  void AdvanceThroughCues(int64_t frames);
  // Moves the clock and every running voice on by `frames` (> 0), telling the span.
  void MoveOn(int64_t frames) {
    if (listener_ && spansWanted_) listener_->OnSpan(clock_, frames);
    for (size_t i = 0; i < static_cast<size_t>(span_); ++i)
      if (Running(voices_[i])) voices_[i].position += frames;
    clock_ += frames;
  }
  Next NextOf(const Voice& v) const;
  bool Running(const Voice& v) const { return v.active && !v.paused; }
  // Tells every cue due at the clock; returns the sample of the next one (max: none).
  int64_t EmitDue();
  void EmitOne(int index, const Next& next);
  SequencerCue MakeCue(int index, CueKind kind) const;
  void Tell(const SequencerCue& cue) {
    if (listener_) listener_->OnCue(cue);
  }
  // Every change of a voice's state goes through here: the next cue must be looked for again.
  void Changed() {
    ++changes_;
    nextCue_ = kNextCueUnknown;
  }
  static constexpr int64_t kNextCueUnknown = std::numeric_limits<int64_t>::min();

  const SoundBank* bank_ = nullptr;
  SequencerListener* listener_ = nullptr;
  bool notesWanted_ = false;
  bool spansWanted_ = true;
  int64_t clock_ = 0;
  uint64_t serial_ = 0;
  std::array<Voice, kMaxVoices> voices_{};
  int span_ = 0;  // see voiceSpan()
  uint64_t changes_ = 0;
  // The clock sample of the next cue of any running voice (max: none), as EmitDue found it; a
  // cue's sample only moves when a voice changes, so it holds until Changed(). At 120 BPM a
  // beat is 24,000 samples and a 60 Hz frame 800, so 29 frames of 30 step the clock with one
  // compare instead of asking every voice for its next cue.
  int64_t nextCue_ = kNextCueUnknown;
};

}  // namespace platform::sound
