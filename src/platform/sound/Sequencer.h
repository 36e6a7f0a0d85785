#pragma once

#include <array>
#include <cstdint>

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
  void SetNotesWanted(bool wanted) { notesWanted_ = wanted; }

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

  void Advance(int64_t frames);

  const Voice& voice(int index) const { return voices_[static_cast<size_t>(index)]; }
  // Voices [voiceSpan(), kMaxVoices) have never played since the last SetBank: inactive and as
  // a Voice{} starts. A game plays two or three voices of 16, so the per-sample-span loops and
  // the engine's copy of the voices stop here.
  int voiceSpan() const { return span_; }
  // The newest active voice on the bus (paused or not), or -1.
  int NewestOnBus(int bus) const;

 private:
  enum class Due : uint8_t { Entry, Bar, Beat, Note, Exit, End };
  struct Next {
    int64_t position;
    Due what;
    int32_t stem;
  };
  Next NextOf(const Voice& v) const;
  bool Running(const Voice& v) const { return v.active && !v.paused; }
  // Tells every cue due at the clock; returns the sample of the next one (max: none).
  int64_t EmitDue();
  void EmitOne(int index, const Next& next);
  SequencerCue MakeCue(int index, CueKind kind) const;
  void Tell(const SequencerCue& cue) {
    if (listener_) listener_->OnCue(cue);
  }

  const SoundBank* bank_ = nullptr;
  SequencerListener* listener_ = nullptr;
  bool notesWanted_ = false;
  int64_t clock_ = 0;
  uint64_t serial_ = 0;
  std::array<Voice, kMaxVoices> voices_{};
  int span_ = 0;  // see voiceSpan()
};

}  // namespace platform::sound
