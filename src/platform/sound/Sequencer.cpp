/*
 * Plays pieces of a bank on one sample clock and reports their entries, bars, beats, notes, exits
 * and ends as cues. Play and Stop fill and free a fixed set of voice slots, while
 * AdvanceThroughCues moves the clock from cue to cue. On the way EmitDue asks NextOf what the
 * running voices have next and passes what is due to EmitOne, which moves the voice's state on. A
 * voice's position counts samples inside its piece, apart from the shared clock. SetBank must come
 * first, since Play refuses without a bank.
 */
#include "platform/sound/Sequencer.h"

#include <algorithm>
#include <limits>

namespace platform::sound {

// Voices name their piece by its index in the bank, so they are dropped with the old one, with no
// Finished cue told here. Only the pointer is kept: the bank must outlive its use.
void Sequencer::SetBank(const SoundBank* bank) {
  bank_ = bank;
  voices_ = {};
  span_ = 0;
  Changed();
}

// Returns the voice's slot, or -1 when the piece can't start. A full bus loses its oldest voices
// first: with a limit of 2 and serials 5 and 7 playing, 5 is stopped, the recount gives 1 and the
// new piece starts.
int Sequencer::Play(int piece, PlayingId id) {
  if (!bank_ || piece < 0 || piece >= static_cast<int>(bank_->pieces().size())) return -1;
  const int bus = bank_->pieces()[static_cast<size_t>(piece)].bus;
  const int limit = bank_->buses()[static_cast<size_t>(bus)].voices;
  for (;;) {
    int count = 0, oldest = -1;
    for (int i = 0; i < kMaxVoices; ++i) {
      const Voice& v = voices_[static_cast<size_t>(i)];
      if (!v.active || bank_->pieces()[static_cast<size_t>(v.piece)].bus != bus) continue;
      ++count;
      if (oldest < 0 || v.serial < voices_[static_cast<size_t>(oldest)].serial) oldest = i;
    }
    if (count < limit) break;
    Stop(oldest);
  }
  // The bank keeps the buses' voices within kMaxVoices, so a free voice always exists here.
  auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.active; });
  if (it == voices_.end()) return -1;
  Changed();
  *it = Voice{};
  it->active = true;
  it->piece = piece;
  it->playingId = id;
  // Serials only grow, so they give the order of starting even when a low slot is reused by a
  // later piece.
  it->serial = ++serial_;
  const int index = static_cast<int>(it - voices_.begin());
  // One past the highest slot used since SetBank, so EmitDue needn't scan slots that never held a
  // voice.
  span_ = std::max(span_, index + 1);
  Tell(MakeCue(index, CueKind::Started));
  return index;
}

void Sequencer::Stop(int index) {
  if (index < 0 || index >= kMaxVoices) return;
  Voice& v = voices_[static_cast<size_t>(index)];
  if (!v.active) return;
  SequencerCue cue = MakeCue(index, CueKind::Finished);
  // Tells a voice cut short from one that reached its end in EmitOne, which also sends Finished.
  cue.stopped = true;
  v.active = false;
  Changed();
  Tell(cue);
}

// Pauses don't add up: a second one changes nothing and tells no cue, and a single Resume ends
// them all.
void Sequencer::Pause(int index) {
  if (index < 0 || index >= kMaxVoices) return;
  Voice& v = voices_[static_cast<size_t>(index)];
  if (!v.active || v.paused) return;
  v.paused = true;
  Changed();
  Tell(MakeCue(index, CueKind::Paused));
}

void Sequencer::Resume(int index) {
  if (index < 0 || index >= kMaxVoices) return;
  Voice& v = voices_[static_cast<size_t>(index)];
  if (!v.active || !v.paused) return;
  v.paused = false;
  Changed();
  Tell(MakeCue(index, CueKind::Resumed));
}

void Sequencer::StopBus(int bus) {
  if (!bank_) return;
  for (int i = 0; i < kMaxVoices; ++i) {
    const Voice& v = voices_[static_cast<size_t>(i)];
    if (v.active && bank_->pieces()[static_cast<size_t>(v.piece)].bus == bus) Stop(i);
  }
}

void Sequencer::PauseBus(int bus) {
  if (!bank_) return;
  for (int i = 0; i < kMaxVoices; ++i) {
    const Voice& v = voices_[static_cast<size_t>(i)];
    if (v.active && bank_->pieces()[static_cast<size_t>(v.piece)].bus == bus) Pause(i);
  }
}

void Sequencer::ResumeBus(int bus) {
  if (!bank_) return;
  for (int i = 0; i < kMaxVoices; ++i) {
    const Voice& v = voices_[static_cast<size_t>(i)];
    if (v.active && bank_->pieces()[static_cast<size_t>(v.piece)].bus == bus) Resume(i);
  }
}

// The voice with the highest serial on the bus, paused ones included, or -1 when it has none.
int Sequencer::NewestOnBus(int bus) const {
  if (!bank_) return -1;
  int newest = -1;
  for (int i = 0; i < kMaxVoices; ++i) {
    const Voice& v = voices_[static_cast<size_t>(i)];
    if (!v.active || bank_->pieces()[static_cast<size_t>(v.piece)].bus != bus) continue;
    if (newest < 0 || v.serial > voices_[static_cast<size_t>(newest)].serial) newest = i;
  }
  return newest;
}

void Sequencer::AdvanceThroughCues(int64_t frames) {
  if (frames <= 0) return;
  // Cues at the end sample itself are left for the next call, so consecutive calls tell each cue
  // once. From clock 1000 with 512 frames and a cue at 1200, the clock moves 200, the cue is told,
  // and it moves the other 312 to 1512.
  const int64_t end = clock_ + frames;
  for (;;) {
    // Nothing is due before nextCue_ while it lies ahead of the clock; EmitDue's last pass
    // (the one that found nothing due) is what sets it, after any change its cues made.
    if (nextCue_ <= clock_) nextCue_ = EmitDue();
    const int64_t next = std::min(end, nextCue_);
    if (next > clock_) MoveOn(next - clock_);
    if (clock_ >= end) return;
  }
}

// Finds the voice's next cue as a position in its piece, without changing the voice; EmitOne makes
// the change once the cue is told.
Sequencer::Next Sequencer::NextOf(const Voice& v) const {
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(v.piece)];
  Next next{0, Due::End, -1};
  switch (v.stage) {
    case Voice::Stage::Entry:
      return {piece.entrySample, Due::Entry, -1};
    case Voice::Stage::Tail:
      return {piece.endSample, Due::End, -1};
    case Voice::Stage::Beats: {
      const int64_t beat = piece.BeatSample(v.nextBeat);
      if (beat < piece.exitSample) {
        // A bar's first beat gives two cues at one sample. With 4 beats to a bar, beat 8 is first
        // due as Bar; EmitOne then sets barTold, so the next look finds the same beat due as Beat.
        const bool barFirst = v.nextBeat % piece.beatsPerBar == 0 && !v.barTold;
        next = {beat, barFirst ? Due::Bar : Due::Beat, -1};
      } else {
        next = {piece.exitSample, Due::Exit, -1};
      }
      break;
    }
  }
  if (!notesWanted_) return next;
  // A note at the same sample as a bar or beat comes after it; notes end before the exit cue.
  for (size_t s = 0; s < piece.stems.size(); ++s) {
    const SoundBank::Stem& stem = piece.stems[s];
    if (stem.notes.empty()) continue;
    // Patterns repeat by rounds: in round 2 of a 1920-tick pattern, a note at tick 480 falls on
    // tick 4320.
    const int64_t tick =
        v.noteRound[s] * stem.patternTicks + stem.notes[static_cast<size_t>(v.noteIndex[s])].tick;
    const int64_t at = piece.TickSample(tick);
    // The strict comparison also lets the lower stem go first when two stems have notes at the
    // same sample.
    if (at < piece.exitSample && at < next.position)
      next = {at, Due::Note, static_cast<int32_t>(s)};
  }
  return next;
}

// Tells everything due at the present clock, older voices first, and returns the clock sample of
// the next cue, or the largest int64_t when no voice is running. The search starts over after each
// cue, because telling one can start, stop or resume voices.
int64_t Sequencer::EmitDue() {
  for (;;) {
    int chosen = -1;
    Next chosenNext{};
    // The pass that finds nothing due has looked at every running voice (none is skipped
    // while nothing is chosen), so it also knows the sample of the next cue.
    int64_t soonest = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < span_; ++i) {
      const Voice& v = voices_[static_cast<size_t>(i)];
      if (!Running(v)) continue;
      if (chosen >= 0 && v.serial > voices_[static_cast<size_t>(chosen)].serial) continue;
      const Next n = NextOf(v);
      // Due now; a cue behind the position (never expected) is told late rather than never,
      // which would stall Advance.
      if (n.position > v.position) {
        // Turns a piece position into clock time: at clock 5000, a voice at position 300 with a
        // cue at 420 is due at 5120.
        soonest = std::min(soonest, clock_ + (n.position - v.position));
        continue;
      }
      chosen = i;
      chosenNext = n;
    }
    if (chosen < 0) return soonest;
    EmitOne(chosen, chosenNext);
  }
}

SequencerCue Sequencer::MakeCue(int index, CueKind kind) const {
  const Voice& v = voices_[static_cast<size_t>(index)];
  SequencerCue cue;
  cue.sample = clock_;
  cue.kind = kind;
  cue.voice = index;
  cue.playingId = v.playingId;
  cue.piece = v.piece;
  cue.position = v.position;
  // While a Bar or Beat is told, nextBeat is still the beat being told, so beat 9 of a piece with
  // 4 beats to a bar reports bar 2. This is why the Beat case makes its cue before counting on.
  cue.beat = static_cast<int32_t>(v.nextBeat);
  cue.bar =
      static_cast<int32_t>(v.nextBeat / bank_->pieces()[static_cast<size_t>(v.piece)].beatsPerBar);
  cue.pass = v.pass;
  return cue;
}

// Every case updates the voice before it calls Tell, so the voice is already past this cue when it
// is told. The bank must stay in place meanwhile, as the Exit case reads the piece again
// afterwards.
void Sequencer::EmitOne(int index, const Next& next) {
  Changed();
  Voice& v = voices_[static_cast<size_t>(index)];
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(v.piece)];
  switch (next.what) {
    case Due::Entry:
      v.stage = Voice::Stage::Beats;
      v.nextBeat = 0;
      v.barTold = false;
      v.noteRound = {};
      v.noteIndex = {};
      Tell(MakeCue(index, CueKind::Entry));
      return;
    case Due::Bar:
      v.barTold = true;
      Tell(MakeCue(index, CueKind::Bar));
      return;
    case Due::Beat: {
      const SequencerCue cue = MakeCue(index, CueKind::Beat);
      v.nextBeat++;
      v.barTold = false;
      Tell(cue);
      return;
    }
    case Due::Note: {
      const auto s = static_cast<size_t>(next.stem);
      const SoundBank::Stem& stem = piece.stems[s];
      const SoundBank::Note& note = stem.notes[static_cast<size_t>(v.noteIndex[s])];
      const int64_t tick = v.noteRound[s] * stem.patternTicks + note.tick;
      SequencerCue cue = MakeCue(index, CueKind::Note);
      cue.stem = next.stem;
      cue.key = note.key;
      cue.velocity = note.velocity;
      // Taken as the difference of two converted ticks, so the note ends on the very sample where
      // a note starting at that tick would begin.
      cue.lengthSamples = piece.TickSample(tick + note.lengthTicks) - piece.TickSample(tick);
      // After the pattern's last note the index wraps and the round goes up: with 3 notes, index 2
      // becomes 0 of the next round.
      if (++v.noteIndex[s] == static_cast<int32_t>(stem.notes.size())) {
        v.noteIndex[s] = 0;
        v.noteRound[s]++;
      }
      Tell(cue);
      return;
    }
    case Due::Exit: {
      const SequencerCue cue = MakeCue(index, CueKind::Exit);
      if (piece.loop) {
        v.pass++;
        // Going back to the entry makes the Entry cue due at once, so Exit and the next pass's
        // Entry share one clock sample. The Exit cue was made earlier and still carries the
        // finished pass.
        v.position = piece.entrySample;
        v.stage = Voice::Stage::Entry;
      } else {
        // Without a loop the voice stays active past its exit, with no more beats or notes, until
        // endSample brings Finished.
        v.stage = Voice::Stage::Tail;
      }
      Tell(cue);
      // A count-in's last beat is done: what it counted in goes on from this sample.
      if (piece.resumesBusAtExit >= 0) ResumeBus(piece.resumesBusAtExit);
      return;
    }
    case Due::End: {
      const SequencerCue cue = MakeCue(index, CueKind::Finished);
      v.active = false;
      Tell(cue);
      return;
    }
  }
}

}  // namespace platform::sound
