#include "platform/sound/SynthRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"

namespace platform::sound {
namespace {

constexpr int64_t kBlock = 64;  // FluidSynth's internal block
constexpr int kKeys = 128;
constexpr float kRate = static_cast<float>(kSampleRate);
// FluidSynth's own output gain. With it and the bank's stem trims the busiest piece ("Song_3",
// its kick under a crash) peaks near -3.5 dBFS and the others near -6, so the limiter at -1
// dBFS only meets pile-ups such as the death sting over a full mix.
constexpr double kSynthGain = 0.36;
// The low-pass sweep: cutoff 300 Hz at 0, 22 kHz at 100, exponential in between.
constexpr float kSweepLowHz = 300.0f;
constexpr float kSweepHighHz = 22000.0f;
constexpr float kSweepQ = 0.707f;  // no resonant peak: every step down is darker
// The sweep's parameter glides with a time constant of 60 ms, recomputed every 32 frames:
// 1 - exp(-32 / (0.06 * 48000)) = 0.0110.
constexpr int64_t kSweepStep = 32;
constexpr float kSweepGlide = 0.0110f;
// Above this the sweep counts as at rest (its cutoff is then 21.9 kHz).
constexpr float kSweepRest = 99.9f;

int64_t CeilBlock(int64_t t) {
  return (t + kBlock - 1) / kBlock * kBlock;
}

// FluidSynth logs from whichever thread calls it. While a SoundFont loads (main thread) its
// errors are collected for our log; at any other time they are dropped, so the audio thread
// never formats or allocates a message.
std::string* g_fluidMessages = nullptr;

void CollectFluidMessage(int level, const char* message, void* /*data*/) {
  if (g_fluidMessages && message && (level == FLUID_ERR || level == FLUID_PANIC)) {
    if (!g_fluidMessages->empty()) *g_fluidMessages += "; ";
    *g_fluidMessages += message;
  }
}

void RouteFluidLog(std::string* collectInto) {
  g_fluidMessages = collectInto;
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, CollectFluidMessage, nullptr);
}

}  // namespace

SynthRenderer::SynthRenderer()
    : history_(static_cast<size_t>(kGroups) * 2 * kHistoryFrames, 0.0f),
      keySerial_(static_cast<size_t>(kGroups) * kKeys, 0),
      voiceList_(kPolyphony + 1, nullptr),
      stemL_(kChunkFrames),
      stemR_(kChunkFrames),
      mixL_(kChunkFrames),
      mixR_(kChunkFrames),
      fluidOut_(2 * kGroups, nullptr) {
  noteOffs_.reserve(kMaxNoteOffs);
  for (int g = 0; g < kGroups; ++g) {
    float* base = history_.data() + static_cast<size_t>(g) * 2 * kHistoryFrames;
    groups_[static_cast<size_t>(g)].left = base;
    groups_[static_cast<size_t>(g)].right = base + kHistoryFrames;
  }
  for (int b = 0; b < kMaxBuses; ++b) {
    busL_[static_cast<size_t>(b)].assign(kChunkFrames, 0.0f);
    busR_[static_cast<size_t>(b)].assign(kChunkFrames, 0.0f);
    busSweep_[static_cast<size_t>(b)] = 100.0f;
  }
  for (auto& stems : voiceStems_) stems.fill(-1);
}

SynthRenderer::~SynthRenderer() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

std::string SynthRenderer::DefaultSoundFont() {
  return "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

bool SynthRenderer::Load(const std::string& soundFontPath) {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
  soundFontId_ = -1;
  soundFont_ = soundFontPath.empty() ? DefaultSoundFont() : soundFontPath;
  const std::string fix =
      ": the game runs without music (the beat still keeps time). Install the package "
      "timgm6mb-soundfont, or point --soundfont at a General MIDI .sf2 file.";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundFont_, ec)) {
    engine::Log::Error("SoundFont \"" + soundFont_ + "\" not found" + fix);
    return false;
  }

  std::string messages;
  RouteFluidLog(&messages);
  settings_ = new_fluid_settings();
  fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
  fluid_settings_setint(settings_, "synth.reverb.active", 0);
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings_, "synth.midi-channels", kGroups);
  fluid_settings_setint(settings_, "synth.audio-channels", kGroups);
  fluid_settings_setint(settings_, "synth.audio-groups", kGroups);
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 0);
  fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
  synth_ = new_fluid_synth(settings_);
  if (synth_) soundFontId_ = fluid_synth_sfload(synth_, soundFont_.c_str(), 1);
  RouteFluidLog(nullptr);

  if (!synth_ || soundFontId_ == FLUID_FAILED) {
    engine::Log::Error("SoundFont \"" + soundFont_ + "\" could not be loaded" +
                       (messages.empty() ? "" : " (" + messages + ")") + fix);
    if (synth_) delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
    synth_ = nullptr;
    settings_ = nullptr;
    soundFontId_ = -1;
    return false;
  }
  engine::Log::Info("SoundFont \"" + soundFont_ + "\" loaded.");
  const SoundBank* bank = bank_;
  SetBank(bank);
  return true;
}

// ---- bank and cues

void SynthRenderer::SetBank(const SoundBank* bank) {
  // A new sound project: nothing of the old one may keep sounding.
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner >= 0) {
      if (synth_) fluid_synth_all_sounds_off(synth_, g);
      FreeGroup(g);
    }
  instances_ = {};
  for (auto& stems : voiceStems_) stems.fill(-1);
  noteOffs_.clear();
  bank_ = bank;
  programs_.clear();
  if (!bank_) return;
  if (bank_->buses().size() > static_cast<size_t>(kMaxBuses))
    engine::Log::Warning("Sound bank has " + std::to_string(bank_->buses().size()) +
                         " buses; the mixer has " + std::to_string(kMaxBuses) +
                         ": the extra ones play through the last, without their effects.");
  fluid_sfont_t* font = synth_ ? fluid_synth_get_sfont_by_id(synth_, soundFontId_) : nullptr;
  for (const SoundBank::Piece& piece : bank_->pieces()) {
    std::vector<int>& programs = programs_.emplace_back();
    for (const SoundBank::Stem& stem : piece.stems) {
      int program = stem.program;
      if (font && !fluid_sfont_get_preset(font, stem.drums ? 128 : 0, program)) {
        engine::Log::Warning("SoundFont \"" + soundFont_ + "\" has no " +
                             (stem.drums ? "drum kit " : "program ") + std::to_string(program) +
                             " for stem \"" + stem.name + "\" of \"" + piece.name +
                             "\": it plays program 0; pick a program the SoundFont has.");
        program = 0;
      }
      programs.push_back(program);
    }
  }
}

void SynthRenderer::OnCue(const SequencerCue& cue) {
  if (!synth_ || !bank_) return;
  if (!started_) ResetTimeline(cue.sample);
  if (cue.voice < 0 || cue.voice >= SoundBank::kMaxVoices) return;
  auto& stems = voiceStems_[static_cast<size_t>(cue.voice)];
  switch (cue.kind) {
    case CueKind::Started: {
      DetachVoice(cue.voice);
      const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(cue.piece)];
      for (size_t s = 0; s < piece.stems.size() && s < stems.size(); ++s) {
        auto free = std::find_if(instances_.begin(), instances_.end(),
                                 [](const StemInstance& i) { return !i.used; });
        if (free == instances_.end()) break;  // its notes will count as dropped
        const SoundBank::Stem& stem = piece.stems[s];
        StemInstance& inst = *free;
        inst = StemInstance{};
        inst.used = true;
        inst.voice = cue.voice;
        inst.piece = cue.piece;
        inst.stem = static_cast<int32_t>(s);
        inst.bus = std::min(piece.bus, kMaxBuses - 1);
        inst.parameter = stem.parameter;
        inst.drums = stem.drums;
        inst.program = programs_[static_cast<size_t>(cue.piece)][s];
        inst.trim = std::pow(10.0f, stem.gainDb / 20.0f);
        // The engine starts every piece with its instruments at their defaults.
        inst.level.Jump(stem.parameter >= 0 ? ParameterGain(stem.parameter, {}) : 1.0f);
        stems[s] = static_cast<int32_t>(free - instances_.begin());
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
        StemInstance& inst = instances_[static_cast<size_t>(i)];
        if (cue.kind == CueKind::Resumed && inst.groups == 0) {
          // Silenced while paused: the first note after the count-in keeps its attack.
          inst.fade.Jump(1.0f);
          inst.fadeAt = -1;
          inst.silenceAfterFade = false;
          continue;
        }
        inst.fadeAt = cue.sample + kLatencyFrames;
        inst.fadeTo = cue.kind == CueKind::Paused ? 0.0f : 1.0f;
        inst.silenceAfterFade = cue.kind == CueKind::Paused;
      }
      return;
    case CueKind::Finished:
      if (cue.stopped)
        for (int32_t i : stems) {
          if (i < 0) continue;
          StemInstance& inst = instances_[static_cast<size_t>(i)];
          inst.fadeAt = cue.sample + kLatencyFrames;
          inst.fadeTo = 0.0f;
          inst.silenceAfterFade = true;
        }
      DetachVoice(cue.voice);
      return;
    default:
      return;
  }
}

void SynthRenderer::DetachVoice(int voice) {
  for (int32_t& i : voiceStems_[static_cast<size_t>(voice)]) {
    if (i >= 0) instances_[static_cast<size_t>(i)].voice = -1;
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
  StemInstance& inst = instances_[static_cast<size_t>(instance)];
  // The synthesizer starts the note at its next block; the channel's delay brings that block
  // out exactly where the note's sample (plus the latency) lies.
  const int64_t block = CeilBlock(synthPos_);
  const int64_t mixTime = cue.sample - origin_;
  const int delay = static_cast<int>(
      std::clamp<int64_t>(mixTime + kLatencyFrames - block, kLatencyFrames, 2 * kLatencyFrames));
  int g = FindGroup(instance, delay);
  if (g < 0) {
    for (int i = 0; i < kGroups; ++i)
      if (groups_[static_cast<size_t>(i)].owner < 0) {
        g = i;
        AssignGroup(g, instance, delay);
        break;
      }
  }
  if (g < 0) {
    // Every channel is taken: the stem's channel with the nearest delay, a few frames off.
    int best = -1;
    for (int i = 0; i < kGroups; ++i) {
      const Group& grp = groups_[static_cast<size_t>(i)];
      if (grp.owner == instance &&
          (best < 0 || std::abs(grp.delay - delay) <
                           std::abs(groups_[static_cast<size_t>(best)].delay - delay)))
        best = i;
    }
    if (best < 0) {
      stats_.droppedNotes++;
      return;
    }
    g = best;
    stats_.shiftedNotes++;
  }
  if (!inst.drums && noteOffs_.size() >= static_cast<size_t>(kMaxNoteOffs)) {
    stats_.droppedNotes++;  // it could never be stopped
    return;
  }
  const int key = cue.key;
  if (inst.drums) {
    // A drum struck again cuts its last stroke, and a closed hi-hat chokes the open one, as on
    // one MIDI channel; the stroke may sit on another of the stem's channels.
    for (int i = 0; i < kGroups; ++i) {
      if (i == g || groups_[static_cast<size_t>(i)].owner != instance) continue;
      fluid_synth_noteoff(synth_, i, key);
      if (key == 42 || key == 44) fluid_synth_noteoff(synth_, i, 46);
    }
  }
  fluid_synth_noteon(synth_, g, key, std::max<int>(1, cue.velocity));
  const uint32_t serial = nextSerial_++;
  keySerial_[static_cast<size_t>(g) * kKeys + static_cast<size_t>(key)] = serial;
  if (!inst.drums) {
    // The note's end, to the nearest block: at most 32 frames (0.7 ms) from its sample.
    int64_t off = (block + cue.lengthSamples + kBlock / 2) / kBlock * kBlock;
    if (off <= block) off = block + kBlock;
    noteOffs_.push_back({off, g, serial, static_cast<uint8_t>(key)});
  }
}

int SynthRenderer::FindGroup(int instance, int delay) {
  for (int g = 0; g < kGroups; ++g) {
    const Group& grp = groups_[static_cast<size_t>(g)];
    if (grp.owner == instance && grp.delay == delay) return g;
  }
  return -1;
}

void SynthRenderer::AssignGroup(int g, int instance, int delay) {
  Group& grp = groups_[static_cast<size_t>(g)];
  // The ring may still hold the last owner's final frames: the new delay would bring them out.
  std::fill(grp.left, grp.left + kHistoryFrames, 0.0f);
  std::fill(grp.right, grp.right + kHistoryFrames, 0.0f);
  grp.owner = instance;
  grp.delay = delay;
  StemInstance& inst = instances_[static_cast<size_t>(instance)];
  inst.groups++;
  fluid_synth_set_channel_type(synth_, g, inst.drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  fluid_synth_program_select(synth_, g, soundFontId_, inst.drums ? 128 : 0, inst.program);
  int used = 0;
  for (const Group& other : groups_) used += other.owner >= 0;
  stats_.maxGroups = std::max(stats_.maxGroups, used);
}

void SynthRenderer::FreeGroup(int g) {
  Group& grp = groups_[static_cast<size_t>(g)];
  if (grp.owner < 0) return;
  instances_[static_cast<size_t>(grp.owner)].groups--;
  grp.owner = -1;
  for (size_t i = 0; i < noteOffs_.size();) {
    if (noteOffs_[i].group == g) {
      noteOffs_[i] = noteOffs_.back();
      noteOffs_.pop_back();
    } else {
      ++i;
    }
  }
}

void SynthRenderer::SilenceInstance(int instance) {
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner == instance) {
      fluid_synth_all_sounds_off(synth_, g);
      FreeGroup(g);
    }
}

void SynthRenderer::ResetTimeline(int64_t origin) {
  if (started_)
    for (int g = 0; g < kGroups; ++g)
      if (groups_[static_cast<size_t>(g)].owner >= 0) {
        fluid_synth_all_sounds_off(synth_, g);
        FreeGroup(g);
      }
  started_ = true;
  // Output sample `origin` is mix time synthPos_ + latency: the synthesizer's time runs on
  // unbroken, so its block grid stays where it is.
  origin_ = origin - (synthPos_ + kLatencyFrames);
  outputEnd_ = origin;
}

// ---- rendering

void SynthRenderer::Render(int64_t firstSample, int64_t frames, float* out,
                           std::span<const float> parameters) {
  if (!synth_ || frames <= 0) return;
  if (!started_ || firstSample != outputEnd_) ResetTimeline(firstSample);
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kChunkFrames, frames - done);
    RenderChunk(firstSample + done, n, out ? out + 2 * done : nullptr, parameters);
    done += n;
  }
}

void SynthRenderer::RenderChunk(int64_t first, int64_t frames, float* out,
                                std::span<const float> parameters) {
  AdvanceSynth(first + frames - origin_ - kLatencyFrames);
  ReclaimGroups();

  std::fill(mixL_.begin(), mixL_.begin() + frames, 0.0f);
  std::fill(mixR_.begin(), mixR_.begin() + frames, 0.0f);
  busUsed_.fill(false);
  for (int i = 0; i < kMaxStemInstances; ++i)
    if (instances_[static_cast<size_t>(i)].used) MixInstance(i, first, frames, parameters);

  const size_t busCount = bank_ ? std::min(bank_->buses().size(), size_t{kMaxBuses}) : 0;
  for (size_t b = 0; b < busCount; ++b) {
    const SoundBank::Bus& bus = bank_->buses()[b];
    float* left = busL_[b].data();
    float* right = busR_[b].data();
    if (bus.lowpassParameter >= 0) {
      // The sweep keeps moving (and its filter keeps its state) even while the bus is quiet,
      // so the next note comes in at the filter's present colour.
      const float target = static_cast<size_t>(bus.lowpassParameter) < parameters.size()
                               ? parameters[static_cast<size_t>(bus.lowpassParameter)]
                               : 100.0f;
      if (!busUsed_[b]) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
      }
      for (int64_t at = 0; at < frames; at += kSweepStep) {
        const int64_t n = std::min(kSweepStep, frames - at);
        float& sweep = busSweep_[b];
        sweep += (target - sweep) * kSweepGlide;
        // At rest at 100 the filter is out of the path (bit-exact, and silence stays exactly
        // silent); it comes back in primed, so the switch does not step.
        if (target >= kSweepRest && sweep >= kSweepRest) {
          sweep = 100.0f;
          busFiltering_[b] = false;
          continue;
        }
        if (!busFiltering_[b]) {
          busFilter_[b].Prime(left[at], right[at]);
          busFiltering_[b] = true;
        }
        busFilter_[b].SetCutoff(LowPassCutoff(sweep), kSweepQ, kRate);
        busFilter_[b].Process(left + at, right + at, n);
      }
      busUsed_[b] = true;
    }
    if (!busUsed_[b]) continue;
    if (bus.volumeParameter >= 0) {
      GainRamp& level = busLevel_[b];
      level.SetTarget(ParameterGain(bus.volumeParameter, parameters), kRampFrames);
      for (int64_t k = 0; k < frames; ++k) {
        const float g = level.Next();
        left[k] *= g;
        right[k] *= g;
      }
    }
    for (int64_t k = 0; k < frames; ++k) {
      mixL_[static_cast<size_t>(k)] += left[k];
      mixR_[static_cast<size_t>(k)] += right[k];
    }
  }

  stats_.limitedFrames += limiter_.Process(mixL_.data(), mixR_.data(), frames);
  for (int64_t k = 0; k < frames; ++k) {
    const float l = mixL_[static_cast<size_t>(k)], r = mixR_[static_cast<size_t>(k)];
    stats_.peak = std::max(stats_.peak, std::max(std::fabs(l), std::fabs(r)));
    if (out) {
      out[2 * k] += l;
      out[2 * k + 1] += r;
    }
  }
  outputEnd_ = first + frames;
}

void SynthRenderer::AdvanceSynth(int64_t until) {
  constexpr int64_t kMask = kHistoryFrames - 1;
  while (synthPos_ < until) {
    // Note-offs due at this block start go in before it is rendered.
    int64_t next = until;
    for (size_t i = 0; i < noteOffs_.size();) {
      const NoteOff& off = noteOffs_[i];
      if (off.synthTime <= synthPos_) {
        // Only the note it belongs to: the key may have been struck again since.
        if (keySerial_[static_cast<size_t>(off.group) * kKeys + off.key] == off.serial)
          fluid_synth_noteoff(synth_, off.group, off.key);
        noteOffs_[i] = noteOffs_.back();
        noteOffs_.pop_back();
        continue;
      }
      next = std::min(next, off.synthTime);
      ++i;
    }
    next = std::min(next, (synthPos_ | kMask) + 1);  // the ring's end
    const int64_t len = next - synthPos_;
    const int64_t at = synthPos_ & kMask;
    for (int g = 0; g < kGroups; ++g) {
      Group& grp = groups_[static_cast<size_t>(g)];
      if (grp.owner < 0) {
        fluidOut_[static_cast<size_t>(2 * g)] = nullptr;
        fluidOut_[static_cast<size_t>(2 * g + 1)] = nullptr;
        continue;
      }
      std::fill(grp.left + at, grp.left + at + len, 0.0f);
      std::fill(grp.right + at, grp.right + at + len, 0.0f);
      fluidOut_[static_cast<size_t>(2 * g)] = grp.left + at;
      fluidOut_[static_cast<size_t>(2 * g + 1)] = grp.right + at;
    }
    fluid_synth_process(synth_, static_cast<int>(len), 0, nullptr, 2 * kGroups, fluidOut_.data());
    synthPos_ = next;
  }
}

void SynthRenderer::ReclaimGroups() {
  fluid_synth_get_voicelist(synth_, voiceList_.data(), static_cast<int>(voiceList_.size()), -1);
  channelBusy_.fill(false);
  int voices = 0;
  for (fluid_voice_t* v : voiceList_) {
    if (!v) break;
    ++voices;
    const int channel = fluid_voice_get_channel(v);
    if (channel >= 0 && channel < kGroups) channelBusy_[static_cast<size_t>(channel)] = true;
  }
  stats_.maxVoices = std::max(stats_.maxVoices, voices);
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner >= 0 && !channelBusy_[static_cast<size_t>(g)])
      FreeGroup(g);
  for (StemInstance& inst : instances_)
    if (inst.used && inst.voice < 0 && inst.groups == 0 && inst.fadeAt < 0 && inst.levelAt < 0)
      inst.used = false;
}

void SynthRenderer::MixInstance(int instance, int64_t first, int64_t frames,
                                std::span<const float> params) {
  constexpr int64_t kMask = kHistoryFrames - 1;
  StemInstance& inst = instances_[static_cast<size_t>(instance)];
  // A change made at clock c is heard from the sound of sample c, that is from output c plus
  // the latency, like the notes.
  if (inst.parameter >= 0) {
    const float target = ParameterGain(inst.parameter, params);
    const float pending = inst.levelAt >= 0 ? inst.levelTo : inst.level.target();
    if (target != pending) {
      inst.levelAt = first + kLatencyFrames;
      inst.levelTo = target;
    }
  }
  const bool sounding = inst.groups > 0;
  float* left = stemL_.data();
  float* right = stemR_.data();
  if (sounding) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    const int64_t mix0 = first - origin_;
    for (const Group& grp : groups_) {
      if (grp.owner != instance) continue;
      // Synthesizer time t comes out at mix time t + delay.
      for (int64_t k = 0; k < frames;) {
        const int64_t t = mix0 + k - grp.delay;
        const int64_t at = t & kMask;
        const int64_t run = std::min(frames - k, kHistoryFrames - at);
        for (int64_t j = 0; j < run; ++j) {
          left[k + j] += grp.left[at + j];
          right[k + j] += grp.right[at + j];
        }
        k += run;
      }
    }
  }
  for (int64_t k = 0; k < frames; ++k) {
    if (inst.levelAt >= 0 && first + k >= inst.levelAt) {
      inst.level.SetTarget(inst.levelTo, kRampFrames);
      inst.levelAt = -1;
    }
    if (inst.fadeAt >= 0 && first + k >= inst.fadeAt) {
      inst.fade.SetTarget(inst.fadeTo, kRampFrames);
      inst.fadeAt = -1;
    }
    const float g = inst.trim * inst.level.Next() * inst.fade.Next();
    if (sounding) {
      left[k] *= g;
      right[k] *= g;
    }
  }
  if (inst.silenceAfterFade && inst.fadeAt < 0 && inst.fade.settled() &&
      inst.fade.value() == 0.0f) {
    SilenceInstance(instance);
    inst.silenceAfterFade = false;
  }
  if (!sounding) return;
  if (observer_) {
    StemAudio audio;
    audio.piece = inst.piece;
    audio.stem = inst.stem;
    audio.voice = inst.voice;
    audio.soundSample = first - kLatencyFrames;
    audio.frames = frames;
    audio.left = left;
    audio.right = right;
    observer_->OnStemAudio(audio);
  }
  const auto b = static_cast<size_t>(inst.bus);
  float* busLeft = busL_[b].data();
  float* busRight = busR_[b].data();
  if (!busUsed_[b]) {
    std::copy(left, left + frames, busLeft);
    std::copy(right, right + frames, busRight);
    busUsed_[b] = true;
  } else {
    for (int64_t k = 0; k < frames; ++k) {
      busLeft[k] += left[k];
      busRight[k] += right[k];
    }
  }
}

float SynthRenderer::ParameterGain(int parameter, std::span<const float> params) const {
  if (!bank_ || parameter < 0 || static_cast<size_t>(parameter) >= bank_->parameters().size())
    return 1.0f;
  const SoundBank::Parameter& p = bank_->parameters()[static_cast<size_t>(parameter)];
  const float value = static_cast<size_t>(parameter) < params.size()
                          ? params[static_cast<size_t>(parameter)]
                          : p.defaultValue;
  const float x = std::clamp((value - p.min) / (p.max - p.min), 0.0f, 1.0f);
  return x * x;
}

float SynthRenderer::LowPassCutoff(float value) {
  const float x = std::clamp(value / 100.0f, 0.0f, 1.0f);
  return kSweepLowHz * std::pow(kSweepHighHz / kSweepLowHz, x);
}

}  // namespace platform::sound
