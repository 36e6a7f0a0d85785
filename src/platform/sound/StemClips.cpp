#include "platform/sound/StemClips.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "platform/sound/Sequencer.h"
#include "platform/sound/SequencerListener.h"
#include "platform/sound/SynthChannels.h"
#include "platform/sound/SynthRenderer.h"

namespace platform::sound {

namespace {
constexpr engine::LogTopic kLog{"sound"};
constexpr int64_t kLatency = SynthChannels::kBlockFrames;
constexpr int64_t kChunk = SynthRenderer::kChunkFrames;
// Below this (-100 dBFS) a clip's last frames count as silence and are left off.
constexpr float kSilent = 1e-5f;
}  // namespace

int64_t StemClip::Timeline(const SoundBank::Piece& piece, int32_t pass, int64_t position) {
  if (!piece.loop || pass <= 0) return position;
  return piece.exitSample + static_cast<int64_t>(pass - 1) * piece.activeSamples() +
         (position - piece.entrySample);
}

int16_t StemClip::ToSample(float v) {
  return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * kScale));
}

void StemClip::Assign(const std::vector<float>& l, const std::vector<float>& r, bool keepStereo) {
  double total = 0, side = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    total += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    side += static_cast<double>(l[i] - r[i]) * (l[i] - r[i]);
  }
  const bool mono = !keepStereo && side <= kMonoSideShare * total;
  left.resize(l.size());
  right.resize(mono ? 0 : r.size());
  for (size_t i = 0; i < l.size(); ++i) {
    if (mono) {
      left[i] = ToSample(0.5f * (l[i] + r[i]));
    } else {
      left[i] = ToSample(l[i]);
      right[i] = ToSample(r[i]);
    }
  }
}

void StemClip::AddTimeline(const SoundBank::Piece& piece, int64_t t, int64_t count, float* outLeft,
                           float* outRight) const {
  const int64_t n = frames();
  const int16_t* l = left.data();
  const int16_t* r = mono() ? left.data() : right.data();
  constexpr float g = 1.0f / kScale;
  if (!piece.loop) {
    for (int64_t k = std::max<int64_t>(0, -t); k < count && t + k < n; ++k) {
      outLeft[k] += g * l[t + k];
      outRight[k] += g * r[t + k];
    }
    return;
  }
  const int64_t active = piece.activeSamples();
  for (int64_t k = 0; k < count;) {
    const int64_t at = t + k;
    if (at < 0) {
      ++k;
      continue;
    }
    if (at < piece.exitSample) {  // the first pass
      const int64_t run = std::min(count - k, piece.exitSample - at);
      for (int64_t j = 0; j < run && at + j < n; ++j) {
        outLeft[k + j] += g * l[at + j];
        outRight[k + j] += g * r[at + j];
      }
      k += run;
      continue;
    }
    // A later pass: the pass itself plus the ring of the one before, to the end of this pass.
    const int64_t q = (at - piece.exitSample) % active;
    const int64_t run = std::min(count - k, active - q);
    const int64_t body = piece.entrySample + q;
    const int64_t ring = piece.exitSample + q;
    for (int64_t j = 0; j < run; ++j) {
      int sl = body + j < n ? l[body + j] : 0;
      int sr = body + j < n ? r[body + j] : 0;
      if (ring + j < n) {
        sl += l[ring + j];
        sr += r[ring + j];
      }
      outLeft[k + j] += g * static_cast<float>(sl);
      outRight[k + j] += g * static_cast<float>(sr);
    }
    k += run;
  }
}

std::string StemClip::FileName(const SoundBank& bank, int piece, int stem) {
  const SoundBank::Piece& p = bank.pieces()[static_cast<size_t>(piece)];
  return p.name + "." + p.stems[static_cast<size_t>(stem)].name + ".opus";
}

namespace {

// Plays one piece through the synthesizer as SynthRenderer would, every stem on channels of
// its own (the owner is the stem's index), and keeps each stem's sound.
class ClipRecorder : public SequencerListener {
 public:
  struct Track {
    std::vector<float> left, right;
  };

  ClipRecorder(const SoundBank& bank, int piece, SynthChannels& channels, std::vector<Track>& clips)
      : piece_(bank.pieces()[static_cast<size_t>(piece)]), channels_(channels), clips_(clips) {}

  void OnCue(const SequencerCue& cue) override {
    // A loop's later passes are the first one again: the clip's layout repeats it.
    if (cue.kind != CueKind::Note || cue.pass > 0) return;
    const SoundBank::Stem& stem = piece_.stems[static_cast<size_t>(cue.stem)];
    // Synthesizer time 0 is output -64: a note of clock c starts at mix time c + 64 and comes
    // out at output c + 64, as in SynthRenderer with its timeline started at clock 0.
    const int program = channels_.HasProgram(stem.drums, stem.program) ? stem.program : 0;
    channels_.StartNote(cue.stem, stem.drums, program, cue.sample + kLatency, cue.key, cue.velocity,
                        cue.lengthSamples);
  }
  void OnSpan(int64_t first, int64_t frames) override { RenderTo(first + frames); }

  // Renders outputs up to `until`; clip frame i is output i + 64.
  void RenderTo(int64_t until) {
    while (rendered_ < until) {
      const int64_t n = std::min(kChunk, until - rendered_);
      channels_.AdvanceTo(rendered_ + n);
      channels_.Reclaim();
      for (size_t s = 0; s < clips_.size(); ++s) {
        if (channels_.channelsOf(static_cast<int>(s)) == 0) continue;
        Track& clip = clips_[s];
        const int64_t at = rendered_ - kLatency;  // clip frame of this output
        const int64_t skip = std::max<int64_t>(0, -at);
        const auto end = static_cast<size_t>(at + n);
        if (clip.left.size() < end) {
          clip.left.resize(end, 0.0f);
          clip.right.resize(end, 0.0f);
        }
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        channels_.AddOwned(static_cast<int>(s), rendered_ + kLatency, n, left_.data(),
                           right_.data());
        for (int64_t k = skip; k < n; ++k) {
          clip.left[static_cast<size_t>(at + k)] = left_[static_cast<size_t>(k)];
          clip.right[static_cast<size_t>(at + k)] = right_[static_cast<size_t>(k)];
        }
      }
      rendered_ += n;
    }
  }
  bool AnySounding() const {
    for (size_t s = 0; s < clips_.size(); ++s)
      if (channels_.channelsOf(static_cast<int>(s)) > 0) return true;
    return false;
  }
  int64_t rendered() const { return rendered_; }

 private:
  const SoundBank::Piece& piece_;
  SynthChannels& channels_;
  std::vector<Track>& clips_;
  int64_t rendered_ = 0;
  std::vector<float> left_ = std::vector<float>(kChunk), right_ = std::vector<float>(kChunk);
};

}  // namespace

bool RenderStemClips(const SoundBank& bank, int piece, const std::string& soundFont,
                     std::vector<StemClip>& clips) {
  const SoundBank::Piece& p = bank.pieces()[static_cast<size_t>(piece)];
  clips.assign(p.stems.size(), StemClip{});
  std::vector<ClipRecorder::Track> tracks(p.stems.size());
  SynthChannels channels;
  const std::string font = soundFont.empty() ? SynthRenderer::DefaultSoundFont() : soundFont;
  if (!channels.Load(font,
                     ": no stems rendered; install the package timgm6mb-soundfont or name "
                     "a General MIDI .sf2 file"))
    return false;
  std::vector<SoundFontSubset::Preset> presets;
  for (size_t s = 0; s < p.stems.size(); ++s) {
    const bool has = channels.HasProgram(p.stems[s].drums, p.stems[s].program);
    if (!has)
      kLog.Warning("SoundFont \"" + font + "\" has no program " +
                   std::to_string(p.stems[s].program) + " for stem \"" + p.stems[s].name +
                   "\": it plays program 0, as in the game.");
    std::vector<uint16_t> notes;
    for (const SoundBank::Note& note : p.stems[s].notes)
      notes.push_back(SoundFontSubset::Note(note.key, std::max<int>(1, note.velocity)));
    presets.push_back({p.stems[s].drums ? 128 : 0, has ? p.stems[s].program : 0, std::move(notes)});
  }
  if (!channels.UsePresets(std::move(presets))) return false;

  Sequencer sequencer;
  sequencer.SetBank(&bank);
  sequencer.SetNotesWanted(true);
  ClipRecorder recorder(bank, piece, channels, tracks);
  sequencer.SetListener(&recorder);
  sequencer.Play(piece, 1);
  // The piece's own length (its first pass for a loop), then its ring until every stem is
  // quiet: a loop's ring is at most one pass, since the next pass repeats it.
  const int64_t body = p.loop ? p.exitSample : p.endSample;
  sequencer.Advance(body + kLatency);
  const int64_t ringLimit =
      p.loop ? std::min(StemClip::kMaxRingFrames, p.activeSamples()) : StemClip::kMaxRingFrames;
  sequencer.SetListener(nullptr);
  while (recorder.AnySounding() && recorder.rendered() < body + kLatency + ringLimit)
    recorder.RenderTo(std::min(recorder.rendered() + kChunk, body + kLatency + ringLimit));

  for (size_t s = 0; s < tracks.size(); ++s) {
    ClipRecorder::Track& track = tracks[s];
    // A loop keeps at least its first pass; the ring's quiet end is left off.
    size_t keep = track.left.size();
    while (keep > 0 && std::fabs(track.left[keep - 1]) < kSilent &&
           std::fabs(track.right[keep - 1]) < kSilent)
      --keep;
    if (p.loop) keep = std::max(keep, static_cast<size_t>(p.exitSample));
    track.left.resize(keep, 0.0f);
    track.right.resize(keep, 0.0f);
    clips[s].Assign(track.left, track.right);
  }
  return true;
}

}  // namespace platform::sound
