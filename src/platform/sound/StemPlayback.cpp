/*
 * Plays prerendered stem clips in step with the sequencer's cues. Each mixer stem has a Reading
 * that ties one output sample to one point on its clip's timeline. OnCue sets these anchors and
 * asks the mixer for stems and fades; Render then drives the mixer, which is handed this object as
 * its source and gets the samples through AddOwned. The clip methods consult the same readings,
 * measured against outputEnd_, to learn which clips and pages are still needed. Cues are ignored
 * until a bank is set.
 */
#include "platform/sound/StemPlayback.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

namespace {
// What a paged clip's reader keeps behind it (see GiveBackPlayed).
constexpr int64_t kKeepPlayedFrames = kSampleRate;
}  // namespace

// Growing a piece's stem list can move its clips, so a pointer returned earlier for another stem
// of that piece may dangle after this call.
StemClip* StemPlayback::PrepareClip(int piece, int stem, int64_t frames, bool mono, bool paged) {
  if (piece < 0 || stem < 0 || stem >= SoundBank::kMaxStems || frames < 0) return nullptr;
  if (bank_ && static_cast<size_t>(piece) >= bank_->pieces().size()) return nullptr;
  if (clips_.size() <= static_cast<size_t>(piece)) clips_.resize(static_cast<size_t>(piece) + 1);
  auto& stems = clips_[static_cast<size_t>(piece)];
  if (stems.size() <= static_cast<size_t>(stem)) stems.resize(static_cast<size_t>(stem) + 1);
  StemClip& clip = stems[static_cast<size_t>(stem)];
  // The old clip goes first, so its pages count as free for the new one; if the pool still
  // refuses, the clip stays empty.
  Release(clip);
  // (Before a bank is set, the caller knows its pieces.)
  paged =
      paged && pages_ && frames > 0 && !(bank_ && bank_->pieces()[static_cast<size_t>(piece)].loop);
  // A looping piece gets plain buffers even when `paged` is asked for, since its later passes need
  // frames that paging would have given back.
  if (!paged) {
    clip.left.assign(static_cast<size_t>(frames), 0);
    clip.right.assign(mono ? 0 : static_cast<size_t>(frames), 0);
    return &clip;
  }
  // Rounds up: kPageFrames + 1 frames need 2 pages per channel, 4 in stereo. The whole need is
  // checked before the first Take, so a refusal never leaves a clip half paged.
  const int64_t perChannel = (frames + StemClip::kPageFrames - 1) / StemClip::kPageFrames;
  if (!pages_->CanTake(perChannel * (mono ? 1 : 2))) return nullptr;
  for (int c = 0; c < (mono ? 1 : 2); ++c) {
    clip.pages[c].resize(static_cast<size_t>(perChannel));
    for (int16_t*& page : clip.pages[c]) {
      page = pages_->Take();
      std::fill(page, page + StemClip::kPageFrames, int16_t{0});
    }
  }
  clip.pagedFrames = frames;
  return &clip;
}

void StemPlayback::UsePages(int64_t limitPages) {
  pages_ = std::make_unique<ClipPages>(limitPages);
}

void StemPlayback::Release(StemClip& clip) {
  for (auto& pages : clip.pages)
    for (int16_t* page : pages) pages_->Give(page);
  clip = StemClip{};
}

// Before output `at` the reading stands still at `timeline`. With timeline 1000 and at 564,
// outputEnd_ 500 gives 1000 and outputEnd_ 664 gives 1100.
int64_t StemPlayback::TimelineNow(const Reading& r) const {
  return r.timeline + std::max<int64_t>(0, outputEnd_ - r.at);
}

void StemPlayback::GiveBackPlayed() {
  if (!pages_) return;
  for (size_t i = 0; i < readings_.size(); ++i) {
    const Reading& r = readings_[i];
    if (!r.on || static_cast<size_t>(r.piece) >= clips_.size() ||
        static_cast<size_t>(r.stem) >= clips_[static_cast<size_t>(r.piece)].size())
      continue;
    StemClip& clip = clips_[static_cast<size_t>(r.piece)][static_cast<size_t>(r.stem)];
    if (!clip.paged()) continue;
    // The reader furthest behind on this clip decides (each clip once: at its first reader).
    int64_t behind = TimelineNow(r);
    bool first = true;
    for (size_t j = 0; j < readings_.size(); ++j) {
      const Reading& o = readings_[j];
      if (j == i || !o.on || o.piece != r.piece || o.stem != r.stem) continue;
      if (j < i) first = false;
      behind = std::min(behind, TimelineNow(o));
    }
    if (!first) continue;
    // With the slowest reader two and a half pages past the kept second, `played` is 2 and pages 0
    // and 1 go. Nearer the start it is zero or negative and the loop does nothing.
    const int64_t played = (behind - kKeepPlayedFrames) / StemClip::kPageFrames;
    for (auto& pages : clip.pages)
      for (int64_t p = 0; p < played && p < static_cast<int64_t>(pages.size()); ++p) {
        pages_->Give(pages[static_cast<size_t>(p)]);
        // The entry stays in the list as null, so a page's index still follows from its timeline
        // position and LacksPlayed can see the gap.
        pages[static_cast<size_t>(p)] = nullptr;
      }
  }
}

bool StemPlayback::LacksPlayed(int piece) const {
  for (const Reading& r : readings_) {
    if (!r.on || r.piece != piece) continue;
    const StemClip* clip = ClipOf(r);
    if (!clip || !clip->paged()) continue;
    const int64_t at = TimelineNow(r);
    // Pages go from the front and for both channels together, so channel 0's page at the reader
    // answers for the other channel and for what follows. A position outside the clip needs no
    // page.
    if (at >= 0 && at < clip->frames() &&
        !clip->pages[0][static_cast<size_t>(at / StemClip::kPageFrames)])
      return true;
  }
  return false;
}

StemClip* StemPlayback::FindClip(int piece, int stem) {
  if (piece < 0 || stem < 0 || static_cast<size_t>(piece) >= clips_.size() ||
      static_cast<size_t>(stem) >= clips_[static_cast<size_t>(piece)].size())
    return nullptr;
  return &clips_[static_cast<size_t>(piece)][static_cast<size_t>(stem)];
}

bool StemPlayback::ReadsPiece(int piece) const {
  return std::any_of(readings_.begin(), readings_.end(),
                     [piece](const Reading& r) { return r.on && r.piece == piece; });
}

bool StemPlayback::FreeClips(int piece) {
  if (ReadsPiece(piece)) return false;
  // The emptied entries remain; ClipOf treats them as not arrived, so a voice that starts the
  // piece again waits.
  if (piece >= 0 && static_cast<size_t>(piece) < clips_.size())
    for (StemClip& clip : clips_[static_cast<size_t>(piece)]) Release(clip);
  return true;
}

int64_t StemPlayback::clipBytes() const {
  int64_t bytes = 0;
  for (const auto& stems : clips_)
    for (const StemClip& clip : stems) {
      bytes +=
          static_cast<int64_t>((clip.left.capacity() + clip.right.capacity()) * sizeof(int16_t));
      for (const auto& pages : clip.pages)
        for (const int16_t* page : pages)
          if (page) bytes += StemClip::kPageFrames * static_cast<int64_t>(sizeof(int16_t));
    }
  return bytes;
}

void StemPlayback::SetBank(const SoundBank* bank) {
  mixer_.SetBank(bank);
  bank_ = bank;
  readings_ = {};
  // Zero would name mixer stem 0, so the unused slots must be -1 before any cue is handled.
  for (auto& stems : voiceStems_) stems.fill(-1);
}

void StemPlayback::Adopt(const Sequencer& sequencer) {
  if (!bank_) return;
  for (int v = 0; v < Sequencer::kMaxVoices; ++v) {
    const Sequencer::Voice& voice = sequencer.voice(v);
    if (!voice.active) continue;
    SequencerCue cue;
    cue.sample = sequencer.clock();
    cue.kind = CueKind::Started;
    cue.voice = v;
    cue.piece = voice.piece;
    cue.position = voice.position;
    cue.pass = voice.pass;
    OnCue(cue);
    if (!voice.paused) continue;
    for (int32_t i : voiceStems_[static_cast<size_t>(v)]) {
      if (i < 0) continue;
      mixer_.instance(i).fade.Jump(0.0f);
      // With the reading off, channelsOf reports 0, so Resumed takes its cut path and undoes the
      // zero fade set above.
      readings_[static_cast<size_t>(i)].on = false;  // Resumed starts it
    }
  }
}

int StemPlayback::StartStems(const SequencerCue& cue) {
  auto& stems = voiceStems_[static_cast<size_t>(cue.voice)];
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(cue.piece)];
  int started = 0;
  for (size_t s = 0; s < piece.stems.size() && s < stems.size(); ++s) {
    const int free = mixer_.StartStem(cue.voice, cue.piece, piece, static_cast<int>(s));
    // No mixer stem is left: the remaining slots keep the -1 that DetachVoice gave them, and those
    // stems are left out of this start.
    if (free < 0) break;
    stems[s] = free;
    Read(free, cue);
    ++started;
  }
  return started;
}

void StemPlayback::Read(int instance, const SequencerCue& cue) {
  Reading& r = readings_[static_cast<size_t>(instance)];
  const StemMixer::StemInstance& inst = mixer_.instance(instance);
  r.on = true;
  r.attached = true;
  r.piece = inst.piece;
  r.stem = inst.stem;
  // With a latency of 64, a cue at sample 1000 anchors its position at output 1064, so output 1100
  // reads 36 frames further on.
  r.at = cue.sample + kLatencyFrames;
  r.timeline =
      StemClip::Timeline(bank_->pieces()[static_cast<size_t>(inst.piece)], cue.pass, cue.position);
}

const StemClip* StemPlayback::ClipOf(const Reading& r) const {
  // A piece or stem of -1 becomes a huge size_t, which the bounds check below turns away.
  const auto piece = static_cast<size_t>(r.piece);
  const auto stem = static_cast<size_t>(r.stem);
  if (!r.on || piece >= clips_.size() || stem >= clips_[piece].size()) return nullptr;
  const StemClip& clip = clips_[piece][stem];
  return clip.frames() > 0 ? &clip : nullptr;
}

void StemPlayback::DetachVoice(int voice) {
  for (int32_t& i : voiceStems_[static_cast<size_t>(voice)]) {
    if (i >= 0) {
      mixer_.instance(i).voice = -1;
      // The reading stays on so the clip can ring out or fade; detached, it no longer waits for a
      // clip that has not arrived.
      readings_[static_cast<size_t>(i)].attached = false;
    }
    i = -1;
  }
}

void StemPlayback::OnCue(const SequencerCue& cue) {
  if (!bank_ || cue.voice < 0 || cue.voice >= SoundBank::kMaxVoices) return;
  auto& stems = voiceStems_[static_cast<size_t>(cue.voice)];
  switch (cue.kind) {
    case CueKind::Started:
      DetachVoice(cue.voice);
      StartStems(cue);
      return;
    case CueKind::Paused:
    case CueKind::Resumed:
      // As SynthRenderer: the fade starts where the cue's sample comes out.
      for (int32_t i : stems) {
        if (i < 0) continue;
        if (cue.kind == CueKind::Resumed) {
          // The clip goes on from the voice's position; one that was cut while paused comes
          // back at full level with the next frame, as the synthesizer's next note would.
          const bool cut = channelsOf(i) == 0;
          // Must follow the channelsOf call above: Read turns the reading on, which would hide
          // that the stem had been cut.
          Read(i, cue);
          if (cut) {
            mixer_.Unfade(i);
            continue;
          }
        }
        mixer_.FadeFrom(i, cue.sample + kLatencyFrames, cue.kind == CueKind::Paused);
      }
      return;
    case CueKind::Finished:
      if (cue.stopped)
        for (int32_t i : stems)
          if (i >= 0) mixer_.FadeFrom(i, cue.sample + kLatencyFrames, true);
      // Comes after the fades, because it wipes the slots they go through. A piece that ended by
      // itself gets no fade and rings out.
      DetachVoice(cue.voice);
      return;
    default:
      return;
  }
}

void StemPlayback::Render(int64_t firstSample, int64_t frames, float* out,
                          std::span<const float> parameters) {
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(StemMixer::kChunkFrames, frames - done);
    const int64_t first = firstSample + done;
    // Set before ReleaseIdle, since channelsOf judges each stem at this position.
    outputEnd_ = first;
    mixer_.ReleaseIdle(*this);
    // Mix time is output time: the clips are placed on the output clock.
    mixer_.Mix(first, n, first, out ? out + 2 * done : nullptr, parameters, *this, observer_);
    done += n;
  }
  // The loop leaves the last chunk's start here; the calls made between Renders need the true end.
  outputEnd_ = firstSample + frames;
}

int StemPlayback::channelsOf(int owner) const {
  const Reading& r = readings_[static_cast<size_t>(owner)];
  if (!r.on) return 0;
  if (outputEnd_ < r.at) return 1;  // about to start
  const StemClip* clip = ClipOf(r);
  // A stem whose clip has not arrived waits for it while its voice plays.
  if (!clip) return r.attached ? 1 : 0;
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(r.piece)];
  // A reading past its start lasts as long as its clip has sound ahead, whether or not its voice
  // is still attached.
  return clip->SoundsAfter(piece, r.timeline + (outputEnd_ - r.at)) ? 1 : 0;
}

void StemPlayback::AddOwned(int owner, int64_t mix0, int64_t frames, float* left,
                            float* right) const {
  const Reading& r = readings_[static_cast<size_t>(owner)];
  const StemClip* clip = ClipOf(r);
  if (!clip) return;
  // For at 1064 and a chunk of 100 frames from 1000, skip is 64: the last 36 frames read from
  // `timeline` on. If at is 900, skip is 0 and reading begins at timeline + 100.
  const int64_t skip = std::clamp<int64_t>(r.at - mix0, 0, frames);
  if (skip == frames) return;
  clip->AddTimeline(bank_->pieces()[static_cast<size_t>(r.piece)],
                    r.timeline + (mix0 + skip - r.at), frames - skip, left + skip, right + skip);
}

void StemPlayback::Silence(int owner) {
  // The voice's slot is left alone, so a later Resumed can still find this stem and read again.
  readings_[static_cast<size_t>(owner)].on = false;
}

}  // namespace platform::sound
