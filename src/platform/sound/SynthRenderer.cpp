/*
 * Turns sequencer cues and render requests into stereo sound by keeping a synthesizer and a stem
 * mixer on one timeline. A started piece takes mixer stems; their indices, kept in voiceStems_,
 * lead later cues to them and also serve as the owners of the synthesizer's channels. Rendering
 * goes chunk by chunk: the synthesizer advances, ended channels and idle stems are given back,
 * then the mixer produces the output. origin_ converts output samples to the mix time both sides
 * use.
 */
#include "platform/sound/SynthRenderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/Log.h"

namespace platform::sound {

namespace {
constexpr engine::LogTopic kLog{"sound"};
}  // namespace

std::string SynthRenderer::DefaultSoundFont() {
  return "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

bool SynthRenderer::Load(const std::string& soundFontPath) {
  soundFont_ = soundFontPath.empty() ? DefaultSoundFont() : soundFontPath;
  const std::string fix =
      ": the game runs without music (the beat still keeps time). Install the package "
      "timgm6mb-soundfont, or point --soundfont at a General MIDI .sf2 file.";
  if (!channels_.Load(soundFont_, fix)) return false;
  kLog.Info("SoundFont \"" + soundFont_ + "\" loaded.");
  const SoundBank* bank = bank_;
  // Applies a bank that was set before the load once more: without a font HasProgram accepts every
  // program and SetBank skips UsePresets.
  SetBank(bank);
  return true;
}

const SynthRenderer::Stats& SynthRenderer::stats() const {
  stats_.maxVoices = channels_.maxVoices();
  stats_.maxGroups = channels_.maxChannels();
  stats_.peak = mixer_.peak();
  stats_.limitedFrames = mixer_.limitedFrames();
  return stats_;
}

// ---- bank and cues

void SynthRenderer::SetBank(const SoundBank* bank) {
  // A new sound project: nothing of the old one may keep sounding.
  channels_.SilenceAll();
  mixer_.SetBank(bank);
  // These indices point into the mixer's stems for the old bank, so a late note cue must find -1
  // and count as dropped.
  for (auto& stems : voiceStems_) stems.fill(-1);
  bank_ = bank;
  programs_.clear();
  if (!bank_) return;
  if (bank_->buses().size() > static_cast<size_t>(kMaxBuses))
    kLog.Warning("Sound bank has " + std::to_string(bank_->buses().size()) +
                 " buses; the mixer has " + std::to_string(kMaxBuses) +
                 ": the extra ones play through the last, without their effects.");
  // The synthesizer holds only the presets the bank plays, and of them only what its notes
  // play (SoundFontSubset).
  std::vector<SoundFontSubset::Preset> presets;
  for (const SoundBank::Piece& piece : bank_->pieces()) {
    // Gets one entry per stem, fallbacks included, so that programs_[piece][stem] lines up with
    // the bank's own indices in OnCue.
    std::vector<int>& programs = programs_.emplace_back();
    for (const SoundBank::Stem& stem : piece.stems) {
      int program = stem.program;
      if (!channels_.HasProgram(stem.drums, program)) {
        kLog.Warning("SoundFont \"" + soundFont_ + "\" has no " +
                     (stem.drums ? "drum kit " : "program ") + std::to_string(program) +
                     " for stem \"" + stem.name + "\" of \"" + piece.name +
                     "\": it plays program 0; pick a program the SoundFont has.");
        program = 0;
      }
      programs.push_back(program);
      std::vector<uint16_t> notes;
      // Velocity 0 is entered as 1, because MIDI reads a note-on with velocity 0 as a note-off.
      for (const SoundBank::Note& note : stem.notes)
        notes.push_back(SoundFontSubset::Note(note.key, std::max<int>(1, note.velocity)));
      presets.push_back({stem.drums ? 128 : 0, program, std::move(notes)});
    }
  }
  if (channels_.loaded()) channels_.UsePresets(std::move(presets));  // logs a failure
}

void SynthRenderer::OnCue(const SequencerCue& cue) {
  if (!channels_.loaded() || !bank_) return;
  // Notes can arrive before the first Render. That call must then begin at this cue's sample, or
  // it resets the timeline again and silences them.
  if (!started_) ResetTimeline(cue.sample);
  if (cue.voice < 0 || cue.voice >= SoundBank::kMaxVoices) return;
  auto& stems = voiceStems_[static_cast<size_t>(cue.voice)];
  switch (cue.kind) {
    case CueKind::Started: {
      // Stems of the voice's previous piece are let go without a fade, so their notes can ring
      // out.
      DetachVoice(cue.voice);
      const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(cue.piece)];
      for (size_t s = 0; s < piece.stems.size() && s < stems.size(); ++s) {
        const int free = mixer_.StartStem(cue.voice, cue.piece, piece, static_cast<int>(s));
        if (free < 0) break;  // its notes will count as dropped
        mixer_.instance(free).program = programs_[static_cast<size_t>(cue.piece)][s];
        stems[s] = free;
      }
      return;
    }
    case CueKind::Note:
      StartNote(cue);
      return;
    case CueKind::Paused:
    case CueKind::Resumed:
      // What was already rendered before the cue is heard in full: the fade starts where the
      // cue's sample comes out.
      for (int32_t i : stems) {
        if (i < 0) continue;
        if (cue.kind == CueKind::Resumed && channels_.channelsOf(i) == 0)
          mixer_.Unfade(i);  // silenced while paused: the first note keeps its attack
        else
          mixer_.FadeFrom(i, cue.sample + kLatencyFrames, cue.kind == CueKind::Paused);
      }
      return;
    case CueKind::Finished:
      if (cue.stopped)
        for (int32_t i : stems)
          if (i >= 0) mixer_.FadeFrom(i, cue.sample + kLatencyFrames, true);
      // Has to follow the fade, since it clears the indices the loop above reads. A piece that
      // ended by itself gets no fade.
      DetachVoice(cue.voice);
      return;
    default:
      return;
  }
}

void SynthRenderer::DetachVoice(int voice) {
  for (int32_t& i : voiceStems_[static_cast<size_t>(voice)]) {
    if (i >= 0) mixer_.instance(i).voice = -1;
    i = -1;
  }
}

void SynthRenderer::StartNote(const SequencerCue& cue) {
  const int32_t instance =
      cue.stem >= 0 && cue.stem < SoundBank::kMaxStems
          ? voiceStems_[static_cast<size_t>(cue.voice)][static_cast<size_t>(cue.stem)]
          : -1;
  stats_.notes++;
  if (instance < 0) {
    stats_.droppedNotes++;
    return;
  }
  const StemMixer::StemInstance& inst = mixer_.instance(instance);
  // The instance index is the channel owner. A shifted note still sounds, so it isn't counted as
  // dropped.
  switch (channels_.StartNote(instance, inst.drums, inst.program, cue.sample - origin_, cue.key,
                              cue.velocity, cue.lengthSamples)) {
    case SynthChannels::Start::Played:
      break;
    case SynthChannels::Start::Shifted:
      stats_.shiftedNotes++;
      break;
    case SynthChannels::Start::Dropped:
      stats_.droppedNotes++;
      break;
  }
}

void SynthRenderer::ResetTimeline(int64_t origin) {
  if (started_) channels_.SilenceAll();
  started_ = true;
  // Output sample `origin` is mix time synthTime + latency: the synthesizer's time runs on
  // unbroken, so its block grid stays where it is.
  origin_ = origin - (channels_.synthTime() + kLatencyFrames);
  outputEnd_ = origin;
}

// ---- rendering

void SynthRenderer::Render(int64_t firstSample, int64_t frames, float* out,
                           std::span<const float> parameters) {
  if (!channels_.loaded() || frames <= 0) return;
  // A jump in the output clock, forwards or backwards, starts a new timeline and cuts what was
  // sounding.
  if (!started_ || firstSample != outputEnd_) ResetTimeline(firstSample);
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kChunkFrames, frames - done);
    const int64_t first = firstSample + done;
    // After a reset to sample 48000 at synthesizer time 0, origin_ is 47936. A 256-frame chunk
    // then advances to 48000 + 256 - 47936 - 64 = 256, enough for mix times 64 to 319 at the
    // shortest channel delay, 64.
    channels_.AdvanceTo(first + n - origin_ - kLatencyFrames);
    // Comes before ReleaseIdle, so that the channel counts the mixer can ask for no longer include
    // channels whose voices have ended.
    channels_.Reclaim();
    mixer_.ReleaseIdle(channels_);
    mixer_.Mix(first, n, first - origin_, out ? out + 2 * done : nullptr, parameters, channels_,
               observer_);
    outputEnd_ = first + n;
    done += n;
  }
}

}  // namespace platform::sound
